/*
 * Previews one legacy menu file by running the converter's own conversion over a dry-run platform
 * while a collector turns its reports into findings. A file whose state already rules conversion
 * out is shown from its bytes instead, and both paths end in ConcludePreview.
 */
#include "check/menu_preview.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "check/dry_run_platform.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"

namespace menuconvert {

void ConcludePreview(MenuPreview& preview) {
  std::stable_sort(preview.findings.begin(), preview.findings.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.line < b.line;
                   });
  // A status already at kWouldStop or worse is kept, as the findings could only lower it.
  if (preview.status >= kWouldStop) return;
  bool any_error = false;
  for (const Finding& finding : preview.findings) any_error |= finding.error;
  preview.status = any_error                   ? kWouldStop
                   : preview.findings.empty()  ? kConvertsWhole
                                               : kDropsContent;
}

MenuPreview PreviewMenuFile(PreviewPlatform& disk, const std::string& path) {
  MenuPreview told;
  if (PreviewMenuFileState(disk, path, told)) {
    told.name = path;
    ConcludePreview(told);
    return told;
  }
  DryRunPlatform dry_run(disk, path);
  PreviewCollector collector;
  collector.Start(path, "");
  auto record = std::make_unique<ConversionRecord>();
  {
    LineReader reader(dry_run);
    LineWriter writer(dry_run);
    try {
      // Converted in place, as the converter converts its legacy copy; the
      // converted bytes stay in memory.
      ConvertMenuFile(dry_run, reader, writer, *record, path, path,
                      &collector);
    } catch (const IoFailure& failure) {
      collector.Stop(failure, dry_run.Refusal(path));
    }
  }
  collector.Finish();
  MenuPreview preview = std::move(collector.Previews().front());
  // The collector's preview does not carry the state told from the disk, legacy or empty here.
  preview.state = told.state;
  // After a stop the written bytes may be partial, so none are handed on.
  if (!collector.Stopped()) {
    if (const std::string* bytes = dry_run.WrittenFile(path)) {
      preview.converted = *bytes;
      preview.converted_access = dry_run.OwnerAndModeFor(path);
    }
  }
  ConcludePreview(preview);
  return preview;
}

}  // namespace menuconvert
