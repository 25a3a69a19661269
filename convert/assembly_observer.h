// What the item assembly can tell about each legacy command, for a reader
// that wants more than the finished items. The converter passes none.
#ifndef MENUCONVERT_CONVERT_ASSEMBLY_OBSERVER_H_
#define MENUCONVERT_CONVERT_ASSEMBLY_OBSERVER_H_

#include "formats/menu_records.h"

namespace menuconvert {

// Why a legacy link is lost on its way to the converted menu.
enum class LinkLoss {
  // The first command of an item links past the last legacy command: the
  // item's link becomes 0.
  kPastLastCommand,
  // The first command of an item links to a command that makes no item:
  // the item's link becomes 0.
  kNoItem,
  // Only an item's first command keeps its links; this later command's
  // link would have led elsewhere than the item's.
  kNotFirstCommand,
};

// Legacy commands and items are numbered from 1, links from 1 to 4.
class AssemblyObserver {
 public:
  virtual ~AssemblyObserver() = default;
  // `command` belongs to `item` by its exact key; the first to join an item
  // is the command that makes it.
  virtual void OnJoined(int command, int item) = 0;
  // `command` becomes the next item command of `item`. A command that joins
  // an item and is not collected adds no item command: its code is too
  // short.
  virtual void OnCollected(int command, int item) = 0;
  // `command` makes no item and joins none: its key equals that of
  // `earlier`, the first command of an item, only with letter case ignored.
  virtual void OnCaseTwin(int command, int earlier) = 0;
  // Text completion gives `item` the extra texts and values of `command`.
  virtual void OnTextCompletion(int item, int command) = 0;
  // Link `link` of `command`, which is not 0, is lost. Told once every item
  // is collected, item by item.
  virtual void OnLinkLost(int command, int link, LinkLoss why) = 0;
  // Every item is made, collected and linked.
  virtual void OnAssembled(const ConversionRecord& record) = 0;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_CONVERT_ASSEMBLY_OBSERVER_H_
