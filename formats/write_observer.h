// What the converted writer leaves out of a legacy menu as it writes it, for
// a reader that wants more than the bytes. The converter passes no observer,
// and its writing then holds no reports at all.
#ifndef MENUCONVERT_FORMATS_WRITE_OBSERVER_H_
#define MENUCONVERT_FORMATS_WRITE_OBSERVER_H_

#include <string_view>

namespace menuconvert {

enum class HeaderDrop {
  kNeverWritten,  // no converted menu carries it
  kByMode,        // a menu with a nonzero Mode carries it nowhere
};

class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  // Header field `field` (its position from 0, as FieldRead counts it),
  // holding `text`, is not written.
  virtual void OnHeaderFieldDropped(int field, std::string_view text,
                                    HeaderDrop why) = 0;
  // The header is laid out: every field it leaves out has been told, and
  // nothing of it has reached the file yet.
  virtual void OnHeaderWritten() = 0;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_WRITE_OBSERVER_H_
