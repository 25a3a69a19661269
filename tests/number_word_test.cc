// The plain decimal digits of a converted menu's number fields, against
// their limits, on both sides of the short inline form's three digits.
// Number words with signs and bases are read in text_file_test.cc.
#include "formats/number_word.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace menuconvert {
namespace {

TEST(NumberWord, DecimalDigitsWithinTheirLimit) {
  const struct {
    std::string digits;
    std::uint32_t max;
    std::int64_t value;  // -1: not taken
  } kCases[] = {
      {"0", 255, 0},
      {"7", 255, 7},
      {"42", 255, 42},
      {"255", 255, 255},
      {"256", 255, -1},
      {"999", 255, -1},
      {"9", 8, -1},
      {"007", 255, 7},
      {"0255", 255, 255},
      {"0256", 255, -1},
      {"65535", 65535, 65535},
      {"65536", 65535, -1},
      {"4294967295", kLargestNumber, 4294967295},
      {"4294967296", kLargestNumber, -1},
      {"00000000000000000000004294967295", kLargestNumber, 4294967295},
      {"99999999999999999999", kLargestNumber, -1},
      {"", 255, -1},
      {"+1", 255, -1},
      {"-1", 255, -1},
      {" 1", 255, -1},
      {"1 ", 255, -1},
      {"a", 255, -1},
      {"1a", 255, -1},
      {"1a2", 255, -1},
      {"12a", 255, -1},
      {"123a", 65535, -1},
      {"$FF", 255, -1},
      {std::string("1\0", 2), 255, -1},
      {"\xb1", 255, -1},
  };
  for (const auto& c : kCases) {
    std::uint32_t value = 12345;
    const bool taken = ParseDecimal(c.digits, c.max, &value);
    EXPECT_EQ(taken, c.value >= 0) << '"' << c.digits << "\" up to " << c.max;
    if (taken && c.value >= 0) {
      EXPECT_EQ(value, static_cast<std::uint32_t>(c.value)) << c.digits;
    }
  }
}

}  // namespace
}  // namespace menuconvert
