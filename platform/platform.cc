/*
 * Gathers a streamed listing into a vector through a collecting sink.
 */
#include "platform/platform.h"

namespace menuconvert {

IoError CollectEntries(Platform& platform, const std::string& mask,
                       std::uint32_t attribute_mask,
                       std::vector<DirectoryEntry>* entries) {
  // The collector keeps this pointer unchecked, so it must not be null.
  EntryCollector collector(entries);
  return platform.ListEntries(mask, attribute_mask, collector);
}

}  // namespace menuconvert
