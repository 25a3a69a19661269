// A converted menu file, laid out in a staging area and handed over in
// 256-byte blocks: until it is closed, the file holds only whole blocks.
#ifndef MENUCONVERT_FORMATS_LINE_WRITER_H_
#define MENUCONVERT_FORMATS_LINE_WRITER_H_

#include "formats/text_file.h"

namespace menuconvert {

class LineWriter : private TextFile {
 public:
  explicit LineWriter(Platform& platform) : TextFile(platform) {}
  using TextFile::Create;
  using TextFile::StagingArea;
  using TextFile::WriteStaged;
  using TextFile::Close;
  using TextFile::Handle;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_LINE_WRITER_H_
