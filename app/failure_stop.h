// The report that ends the program after a failed file operation.
#ifndef MENUCONVERT_APP_FAILURE_STOP_H_
#define MENUCONVERT_APP_FAILURE_STOP_H_

#include <cstdint>
#include <string>

#include "app/console.h"
#include "formats/io_failure.h"

namespace menuconvert {

constexpr int kFailureStopStatus = 217;

// `value` in eight upper-case hexadecimal digits, as the report writes a
// code address.
std::string Hex8(std::uint32_t value);

// The report's second line for `failure`: "EInOutError : " and its I/O
// error number's message, "Exception : Unknown Run-Time error : " and the
// number in at least three digits for a number without one, or the
// converter's own words for a menu file over its limits.
std::string ReportLine(const IoFailure& failure);

// Writes the whole report: where the failure happened, what it was, one
// location line per calling level, and an empty line.
void WriteFailureReport(Console& console, const IoFailure& failure);

}  // namespace menuconvert

#endif  // MENUCONVERT_APP_FAILURE_STOP_H_
