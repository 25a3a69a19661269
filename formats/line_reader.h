// A legacy menu file, read field by field or whole lines at a time.
#ifndef MENUCONVERT_FORMATS_LINE_READER_H_
#define MENUCONVERT_FORMATS_LINE_READER_H_

#include "formats/text_file.h"

namespace menuconvert {

class LineReader : private TextFile {
 public:
  using TextFile::TextFile;
  using TextFile::Open;
  using TextFile::ReadStringField;
  using TextFile::ReadNumberField;
  using TextFile::FinishLine;
  using TextFile::AtEndOfFile;
  using TextFile::Line;
  using TextFile::Unread;
  using TextFile::PassTo;
  using TextFile::CountBytesAfterData;
  using TextFile::Close;
  using TextFile::Handle;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_LINE_READER_H_
