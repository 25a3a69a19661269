// The failure report a run on the in-memory platform ends with: its report
// line, located at the code addresses the fake gives every failure.
#ifndef MENUCONVERT_TESTS_FAILURE_REPORT_TEXT_H_
#define MENUCONVERT_TESTS_FAILURE_REPORT_TEXT_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace menuconvert {

inline std::string FailureReportText(const std::string& report_line) {
  static const std::vector<std::uint32_t> addresses =
      FakePlatform().CodeAddressesFrom(nullptr);
  const auto place = [](std::uint32_t address) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", address);
    return "$" + std::string(digits);
  };
  std::string report = "An unhandled exception occurred at " +
                       place(addresses.front()) + " :\r\n" + report_line +
                       "\r\n";
  for (const std::uint32_t address : addresses) {
    report += "  " + place(address) + "\r\n";
  }
  return report + "\r\n";
}

}  // namespace menuconvert

#endif  // MENUCONVERT_TESTS_FAILURE_REPORT_TEXT_H_
