/*
 * Translates one link of an assembled record by searching its items for the linked command's key.
 */
#include "convert/link_translation.h"

namespace menuconvert {

std::uint8_t TranslateLink(const ConversionRecord& record, int link,
                           int command) {
  const auto item_of_command = [&record](int target) -> std::uint8_t {
    const auto key = record.Commands.Entries[target - 1].Key.View();
    for (int item = 0; item < record.ItemCount; ++item) {
      // The comparison is exact: a key that differs from an item's only in letter case gives 0.
      if (record.Items[item].Key.View() == key) {
        return static_cast<std::uint8_t>(item + 1);
      }
    }
    return 0;
  };
  return TranslateLinkTarget(
      record.Commands.Entries[command - 1].Links[link - 1],
      record.Commands.Count, item_of_command);
}

}  // namespace menuconvert
