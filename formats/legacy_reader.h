// Reading a legacy menu file: its twelve header lines, then its fourteen-line
// command entries up to the end of the data.
#ifndef MENUCONVERT_FORMATS_LEGACY_READER_H_
#define MENUCONVERT_FORMATS_LEGACY_READER_H_

#include "formats/line_reader.h"
#include "formats/menu_records.h"
#include "formats/read_observer.h"
#include "platform/platform.h"

namespace menuconvert {

// Reads exactly twelve fields from the start of the file, leaving it at the
// first command entry. Fields past the end of the data read as empty or 0.
void ReadLegacyHeader(LineReader& reader, LegacyMenuHeader& header,
                      ReadObserver* observer = nullptr);

// Reads command entries until AtEndOfFile, numbering them from 1; an empty
// `Key` takes the entry's `FallbackKey`. A file with more than 100 entries
// ends the conversion through the failure stop before anything is written.
void ReadLegacyCommands(LineReader& reader, Platform& platform,
                        LegacyCommandList& commands,
                        ReadObserver* observer = nullptr);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_LEGACY_READER_H_
