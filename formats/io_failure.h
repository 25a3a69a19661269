// A failed file or console operation, on its way to the failure stop.
//
// Raising it ends the conversion at once: nothing is retried, closed or
// cleaned up after. The program's entry catches it and prints the report.
#ifndef MENUCONVERT_FORMATS_IO_FAILURE_H_
#define MENUCONVERT_FORMATS_IO_FAILURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace menuconvert {

// I/O error numbers the converter gives itself.
constexpr IoError kErrorFileNotOpen = 103;
constexpr IoError kErrorFileNotOpenForInput = 104;
constexpr IoError kErrorFileNotOpenForOutput = 105;
constexpr IoError kErrorInvalidInput = 106;
constexpr IoError kErrorDiskFull = 101;

struct IoFailure {
  IoError number = 0;
  // The report's second line when it is not the one of `number` (a legacy
  // menu file over the converter's limits).
  std::string report_line;
  // Where it happened, innermost first, relative to the load address.
  std::vector<std::uint32_t> code_addresses;
};

// Ends the conversion with I/O error `number`, located at the caller.
[[noreturn]] void RaiseIoFailure(Platform& platform, IoError number);

// Ends the conversion of a legacy menu file that the converter cannot hold
// whole, with `report_line` as the report's second line.
[[noreturn]] void RaiseLimitFailure(Platform& platform,
                                    const char* report_line);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_IO_FAILURE_H_
