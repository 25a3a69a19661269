// Stand-in for the converted-layout reader's state of a menu file, until
// that reader is merged: told by the first line and by whole blocks only.
#ifndef MENUCONVERT_CHECK_MENU_FILE_STATE_H_
#define MENUCONVERT_CHECK_MENU_FILE_STATE_H_

#include <string_view>

namespace menuconvert {

enum class MenuFileState { kLegacy, kConverted, kUnfinished, kEmpty, kOther };

inline MenuFileState TellMenuFileState(std::string_view bytes) {
  if (bytes.empty()) return MenuFileState::kEmpty;
  if (bytes.rfind("Menu description\r\n", 0) != 0) return MenuFileState::kLegacy;
  return bytes.size() % 256 == 0 ? MenuFileState::kUnfinished
                                 : MenuFileState::kConverted;
}

inline std::string_view MenuFileStateName(MenuFileState state) {
  switch (state) {
    case MenuFileState::kLegacy: return "legacy";
    case MenuFileState::kConverted: return "converted";
    case MenuFileState::kUnfinished: return "unfinished";
    case MenuFileState::kEmpty: return "empty";
    case MenuFileState::kOther: break;
  }
  return "other";
}

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_MENU_FILE_STATE_H_
