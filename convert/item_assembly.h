// Turning the legacy command list into menu items grouped by key.
#ifndef MENUCONVERT_CONVERT_ITEM_ASSEMBLY_H_
#define MENUCONVERT_CONVERT_ITEM_ASSEMBLY_H_

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "convert/assembly_observer.h"
#include "formats/menu_records.h"

namespace menuconvert {

// The key-list test: true when two keys count as one key, letter case
// ignored.
using KeyComparison = std::function<bool(std::string_view, std::string_view)>;

// The key-list test that folds A to Z to a to z and compares every other
// byte exactly (Platform::KeysFoldAsciiLettersOnly), made by looking each
// key up by its folded bytes.
struct AsciiLetterFolding {};

// How keys are compared: by their folded bytes, or pair by pair through
// `pairwise`.
struct KeyTest {
  KeyTest(AsciiLetterFolding) {}
  KeyTest(KeyComparison keys_equal_ignoring_case)
      : pairwise(std::move(keys_equal_ignoring_case)) {}
  KeyComparison pairwise;  // empty for the folding
};

// The item that would collect a 26th command, and that command, both
// counted from 1.
struct OverfullItem {
  int item = 0;
  int command = 0;
};

// Makes one item of `sources` for every key of `record.Commands` in order of
// first occurrence, where keys that `keys` finds equal count as one, and
// gives it an item command for every legacy command of exactly that key
// whose `Code` has two characters. With a nonzero `Mode`, an item lacking
// either extra text takes both, with both values, from its collected
// commands (text completion). Then translates every item's links.
//
// Stops at an item's 26th command, which the caller must not write, and
// returns where. Once every item is made, an `observer` is handed `record`
// with its `Items` filled as they are written (FillMenuItems); without one,
// `Items` are left alone.
std::optional<OverfullItem> AssembleItems(ConversionRecord& record,
                                          const KeyTest& keys,
                                          ItemSourceList& sources,
                                          AssemblyObserver* observer = nullptr);

// AssembleItems with `record.Items` filled though nothing observes, for a
// reader of the MenuItem records.
std::optional<OverfullItem> AssembleMenuItems(ConversionRecord& record,
                                              const KeyTest& keys);

}  // namespace menuconvert

#endif  // MENUCONVERT_CONVERT_ITEM_ASSEMBLY_H_
