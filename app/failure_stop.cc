/*
 * Turns a caught failure into the closing report: a headline with the first code address, the
 * reason, then each address on a line of its own. The lines only enter the console's buffer here,
 * so the caller must flush.
 */
#include "app/failure_stop.h"

#include <cstdio>

namespace menuconvert {

std::string Hex8(std::uint32_t value) {
  // Eight digits and the ending NUL: 0x1A becomes "0000001A".
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", value);
  return digits;
}

std::string ReportLine(const IoFailure& failure) {
  switch (failure.reason) {
    case StopReason::kTooManyCommands:
      return "Exception : Menu file holds more than 100 commands";
    case StopReason::kTooManyItemCommands:
      return "Exception : Menu item holds more than 25 commands";
    case StopReason::kBadNumber:
    case StopReason::kIoError:
      break;
  }
  if (const char* message = IoErrorMessage(failure.number)) {
    return std::string("EInOutError : ") + message;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Exception : Unknown Run-Time error : %3.3d",
                failure.number);
  return text;
}

void WriteFailureReport(Console& console, const IoFailure& failure) {
  std::vector<std::uint32_t> addresses = failure.code_addresses;
  // Without an address the report shows $00000000 in both places, and front() below has an element
  // to read.
  if (addresses.empty()) addresses.push_back(0);
  console.WriteLine("An unhandled exception occurred at $" +
                    Hex8(addresses.front()) + " :");
  console.WriteLine(ReportLine(failure));
  for (const std::uint32_t address : addresses) {
    console.WriteLine("  $" + Hex8(address));
  }
  console.WriteLine("");
}

}  // namespace menuconvert
