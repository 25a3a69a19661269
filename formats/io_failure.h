// A failed file operation, or a legacy menu file the converter cannot hold,
// on its way to the failure stop.
//
// Raising it ends the conversion at once: nothing is retried, flushed or
// cleaned up after; a text file still open is closed as the raise unwinds
// it, with nothing more written. The program's entry catches it and prints
// the report; the preview and the recovery read its typed reason.
#ifndef MENUCONVERT_FORMATS_IO_FAILURE_H_
#define MENUCONVERT_FORMATS_IO_FAILURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace menuconvert {

// Lines of a legacy menu file, counted from 1. Wide, since a file of empty
// lines passed over by a number field can hold billions.
using LineNumber = std::int64_t;

enum class StopReason {
  kIoError,              // `number` says which
  kBadNumber,            // a number line holds `word`, which is no number
  kTooManyCommands,      // a 101st command entry starts at `line`
  kTooManyItemCommands,  // `command` would be the 26th of item `item`
};

struct IoFailure {
  StopReason reason = StopReason::kIoError;
  IoError number = 0;  // kIoError; kErrorInvalidInput for kBadNumber
  LineNumber line = 0;  // kBadNumber, kTooManyCommands: legacy line, from 1
  int command = 0;     // kTooManyCommands, kTooManyItemCommands
  int item = 0;        // kTooManyItemCommands
  std::string word;    // kBadNumber
  // Where it happened, innermost first, relative to the load address.
  std::vector<std::uint32_t> code_addresses;
};

// Ends the conversion with I/O error `number`, located at the caller.
[[noreturn]] void RaiseIoFailure(Platform& platform, IoError number);

// Ends the conversion for the typed reason in `failure`, located at the
// caller.
[[noreturn]] void RaiseStop(Platform& platform, IoFailure failure);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_IO_FAILURE_H_
