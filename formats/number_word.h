// The numbers of a menu file: the word a legacy number field holds, and the
// plain decimal digits of a converted menu's fields.
//
// Nearly every number of a menu is one to three decimal digits. Those are
// settled inline, with no loop, wherever a number is read; everything else
// goes to the out-of-line forms in number_word.cc.
#ifndef MENUCONVERT_FORMATS_NUMBER_WORD_H_
#define MENUCONVERT_FORMATS_NUMBER_WORD_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace menuconvert {

// A number field's word ends at its first blank or control character, or
// after this many characters, where the rest of the line is passed over.
constexpr std::size_t kMaxWordLength = 255;

constexpr bool IsWordCharacter(int byte) { return byte > ' '; }

inline bool AllDigits(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The length of the word at the start of `size` bytes at `text`.
inline std::size_t WordLength(const char* text, std::size_t size) {
  std::size_t length = 0;
  while (length < size && length < kMaxWordLength &&
         IsWordCharacter(static_cast<unsigned char>(text[length]))) {
    ++length;
  }
  return length;
}

// The largest value a number word may have.
constexpr std::uint32_t kLargestNumber = 0xFFFFFFFFu;

// What a legacy number field keeps of its word's value: the low eight bits.
constexpr std::uint8_t KeptNumber(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFFu);
}

// The forms of ParseDecimal and ParseNumberWord that are not inline.
bool ParseLongDecimal(std::string_view digits, std::uint32_t max,
                      std::uint32_t* value);
bool ParseNumberWordInFull(std::string_view word, std::uint32_t* value);

// True when `digits` are decimal digits and nothing else, at least one,
// their value at most `max`; `value` then takes it. Leading zeros count
// for nothing.
[[gnu::always_inline]] inline bool ParseDecimal(std::string_view digits,
                                                std::uint32_t max,
                                                std::uint32_t* value) {
  // Of one to three characters, the first, the middle and the last are all
  // of them, and each size is settled by one test; a longer word fails them
  // all.
  const std::size_t size = digits.size();
  const auto* const bytes = reinterpret_cast<const unsigned char*>(digits.data());
  if (size != 0) {
    const unsigned first = bytes[0] - unsigned{'0'};
    const unsigned middle = bytes[size / 2] - unsigned{'0'};
    const unsigned last = bytes[size - 1] - unsigned{'0'};
    if (size == 1 && first <= 9 && first <= max) {
      *value = first;
      return true;
    }
    const unsigned two = first * 10 + last;
    if (size == 2 && first <= 9 && last <= 9 && two <= max) {
      *value = two;
      return true;
    }
    const unsigned three = first * 100 + middle * 10 + last;
    if (size == 3 && first <= 9 && middle <= 9 && last <= 9 && three <= max) {
      *value = three;
      return true;
    }
  }
  return ParseLongDecimal(digits, max, value);
}

// True when `word` is a number: an optional "+", a base prefix ("$", "x",
// "X", "0x", "0X" for 16, "%" for 2, "&" for 8), then at least one digit of
// the base, leading zeros passed over, the value at most kLargestNumber;
// `value` then takes it.
[[gnu::always_inline]] inline bool ParseNumberWord(std::string_view word,
                                                   std::uint32_t* value) {
  return ParseDecimal(word, kLargestNumber, value) ||
         ParseNumberWordInFull(word, value);
}

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_NUMBER_WORD_H_
