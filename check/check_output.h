// The preview's output for people (a listing) and for scripts (one JSON
// object).
#ifndef MENUCONVERT_CHECK_CHECK_OUTPUT_H_
#define MENUCONVERT_CHECK_CHECK_OUTPUT_H_

#include <string>

#include "check/directory_preview.h"

namespace menuconvert {

// For a directory, what `preview.run` predicts is shown too; for legacy menu
// files named one by one, `preview.directory` is empty.
struct ListingStyle {
  bool list_items = true;
  bool quiet = false;  // findings, recovery plan, run and summary only
};

// Names and paths are shown in the form `names`.
std::string FormatListing(const DirectoryPreview& preview, ListingStyle style,
                          const NameForm& names);
std::string FormatSummary(const DirectoryPreview& preview);
std::string FormatJson(const DirectoryPreview& preview);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_CHECK_OUTPUT_H_
