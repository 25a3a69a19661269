/*
 * Parses a whole word as an unsigned number, setting the output only on success; one parser takes
 * plain decimal, the other also a plus sign and base prefixes.
 */
#include "formats/number_word.h"

namespace menuconvert {
namespace {

int DigitValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  // Above every base used, so the caller's digit check rejects it.
  return 99;
}

}  // namespace

bool ParseLongDecimal(std::string_view digits, std::uint32_t max,
                      std::uint32_t* value) {
  if (digits.empty()) return false;
  std::uint64_t result = 0;
  for (const char c : digits) {
    // Characters below '0' wrap to large values, so one comparison rejects them too.
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return false;
    result = result * 10 + digit;
    // Checked at each digit, so the 64-bit result cannot overflow on a long word.
    if (result > max) return false;
  }
  *value = static_cast<std::uint32_t>(result);
  return true;
}

bool ParseNumberWordInFull(std::string_view word, std::uint32_t* value) {
  std::size_t at = 0;
  if (at < word.size() && word[at] == '+') ++at;
  unsigned base = 10;
  // $1F, x1F and 0x1F all give 31; %101 gives 5 and &17 gives 15.
  if (at < word.size()) {
    const char prefix = word[at];
    if (prefix == '$' || prefix == 'x' || prefix == 'X') {
      base = 16;
      ++at;
    } else if (prefix == '0' && at + 1 < word.size() &&
               (word[at + 1] == 'x' || word[at + 1] == 'X')) {
      base = 16;
      at += 2;
    } else if (prefix == '%') {
      base = 2;
      ++at;
    } else if (prefix == '&') {
      base = 8;
      ++at;
    }
  }
  // Leading zeros are passed over, but never the word's last character.
  while (at + 1 < word.size() && word[at] == '0') ++at;
  // Nothing is left in an empty word or a bare sign or prefix, such as 0x.
  if (at == word.size()) return false;
  std::uint64_t result = 0;
  for (; at < word.size(); ++at) {
    const int digit = DigitValue(word[at]);
    if (digit >= static_cast<int>(base)) return false;
    result = result * base + static_cast<unsigned>(digit);
    if (result > kLargestNumber) return false;
  }
  *value = static_cast<std::uint32_t>(result);
  return true;
}

}  // namespace menuconvert
