/*
 * Sorts a menu file's bytes into a state and turns states and reading faults into the words the
 * listing shows. The start of the bytes alone tells legacy from converted; what follows is settled
 * by reading the menu through and by whether the length is a whole number of write blocks.
 */
#include "check/menu_file_state.h"

#include "formats/converted_start.h"
#include "formats/text_file.h"

namespace menuconvert {

MenuFileState TellMenuFileState(std::string_view bytes, ConvertedMenu& menu,
                                ConvertedReading* read) {
  if (bytes.empty()) return MenuFileState::kEmpty;
  if (!BeginsAsConvertedMenu(bytes)) return MenuFileState::kLegacy;
  const ConvertedReading reading = ReadConvertedMenu(bytes, menu);
  // Reached only for bytes that begin as a converted menu: for empty or legacy bytes the caller's
  // reading keeps its old value.
  if (read != nullptr) *read = reading;
  const bool whole_blocks = bytes.size() % kWriteBlockSize == 0;
  if (reading.fault == ConvertedFault::kNone) {
    return whole_blocks ? MenuFileState::kUnfinished
                        : MenuFileState::kConverted;
  }
  // Data that ends early counts as a stopped run only at a block's end. With blocks of 256 bytes,
  // a menu cut at 512 is unfinished, one cut at 500 is other.
  if (reading.fault == ConvertedFault::kDataEnds && whole_blocks) {
    return MenuFileState::kUnfinished;
  }
  return MenuFileState::kOther;
}

std::string_view MenuFileStateName(MenuFileState state) {
  switch (state) {
    case MenuFileState::kLegacy:
      return "legacy";
    case MenuFileState::kConverted:
      return "converted";
    case MenuFileState::kUnfinished:
      return "unfinished";
    case MenuFileState::kEmpty:
      return "empty";
    case MenuFileState::kUnknown:
      return "unknown";
    case MenuFileState::kOther:
      break;
  }
  return "other";
}

std::string_view ConvertedFaultText(ConvertedFault fault) {
  switch (fault) {
    case ConvertedFault::kNone:
      return "a whole converted menu";
    case ConvertedFault::kDataEnds:
      return "the data ends before the converted menu does";
    case ConvertedFault::kLineEnd:
      return "the line does not end with CR LF";
    case ConvertedFault::kTitle:
      return "the line is not \"Menu description\"";
    case ConvertedFault::kHeaderFlags:
      return "the line is not a header flag string";
    case ConvertedFault::kNotEmpty:
      return "the line is not empty";
    case ConvertedFault::kTextTooLong:
      return "the text is longer than its field";
    case ConvertedFault::kNotNumber:
      return "the line is not a number of its field";
    case ConvertedFault::kItemFlags:
      return "the line is not the item's flag string";
    case ConvertedFault::kTooManyItems:
      break;
  }
  // Stands after the switch so that every path returns a text.
  return "a 101st item starts";
}

}  // namespace menuconvert
