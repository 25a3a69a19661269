// Whole fields of a legacy menu file taken where they lie in the reader's
// block, by the same rules as TextFile's field reads, for the converter's
// plain reading.
//
// Each read settles a field and its line end, or answers false when it
// cannot do so without the next block (a line that goes on past the block, a
// CR as the block's last byte, blanks or a word up to the block's end) or
// when the line holds a word that is no number. Then nothing of that field is
// taken: the caller reads it again, field by field, and so fetches, counts
// and stops exactly where TextFile does.
#ifndef MENUCONVERT_FORMATS_BLOCK_LINES_H_
#define MENUCONVERT_FORMATS_BLOCK_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/bounded_text.h"
#include "formats/text_file.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define MENUCONVERT_BLOCK_LINES_SSE2 1
#endif

namespace menuconvert {

class BlockLines {
 public:
  explicit BlockLines(UnreadBytes unread)
      : next_(unread.next), end_(unread.end) {}

  // Where the settled fields end, and how many line ends they passed.
  const char* Next() const { return next_; }
  LineNumber LineEnds() const { return line_ends_; }

  // A text field: at most Limit characters up to the line's CR, LF or
  // end-of-file character, then the rest of the line and its line end.
  template <std::size_t Limit>
  [[gnu::always_inline]] bool Text(BoundedText<Limit>& field) {
    const char* const stop = FindStop(next_);
    if (stop == end_) return false;
    const std::size_t length = static_cast<std::size_t>(stop - next_);
    const std::size_t kept = length < Limit ? length : Limit;
    CopyField(field.bytes, next_, kept);
    field.length = static_cast<std::uint8_t>(kept);
    return PassLineEnd(stop);
  }

  // A number field, its low eight bits kept: blanks and control characters
  // passed across line ends, one word, then the rest of its line. The data
  // having ended, 0.
  [[gnu::always_inline]] bool Number(std::uint8_t* value) {
    const char* at = next_;
    LineNumber line_ends = 0;
    if (at == end_) return false;
    if (static_cast<unsigned char>(*at) <= ' ') {
      bool after_carriage_return = false;
      while (at != end_) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte > ' ' || byte == kEndOfFileCharacter) break;
        if (byte == kCarriageReturn ||
            (byte == kLineFeed && !after_carriage_return)) {
          ++line_ends;
        }
        after_carriage_return = byte == kCarriageReturn;
        ++at;
      }
      if (at == end_) return false;
      if (static_cast<unsigned char>(*at) == kEndOfFileCharacter) {
        *value = 0;
        next_ = at;
        line_ends_ += line_ends;
        return true;
      }
    }
    // Nearly every number of a menu is one to three decimal digits, taken
    // here without a loop; the slack makes the bytes behind end_ loadable,
    // and a word that reaches end_ is never taken.
    const char* word_end = at;
    std::uint32_t decimal = static_cast<unsigned char>(at[0]) - unsigned{'0'};
    if (decimal <= 9) {
      word_end = at + 1;
      const unsigned second = static_cast<unsigned char>(at[1]) - unsigned{'0'};
      if (second <= 9) {
        decimal = decimal * 10 + second;
        word_end = at + 2;
        const unsigned third =
            static_cast<unsigned char>(at[2]) - unsigned{'0'};
        if (third <= 9) {
          decimal = decimal * 10 + third;
          word_end = at + 3;
        }
      }
    }
    if (word_end >= end_ ||
        static_cast<unsigned char>(*word_end) > ' ' || word_end == at) {
      if (word_end > end_) word_end = end_;
      // Any other word: as long as 255 characters, and no longer.
      while (word_end != end_ && word_end - at < kMaxWordLength &&
             static_cast<unsigned char>(*word_end) > ' ') {
        ++word_end;
      }
      if (word_end == end_ && word_end - at < kMaxWordLength) return false;
      const std::string_view word(at, static_cast<std::size_t>(word_end - at));
      if (!ParseNumberWord(word, &decimal)) return false;
    }
    // The line usually ends right behind its word.
    const auto behind = static_cast<unsigned char>(*word_end);
    const char* const stop =
        behind == kLineFeed || behind == kCarriageReturn ? word_end
                                                         : FindStop(word_end);
    if (stop == end_ || !PassLineEnd(stop)) return false;
    line_ends_ += line_ends;
    *value = static_cast<std::uint8_t>(decimal & 0xFFu);
    return true;
  }

 private:
  static constexpr unsigned char kLineFeed = 10;
  static constexpr unsigned char kCarriageReturn = 13;
  static constexpr unsigned char kEndOfFileCharacter = 26;
  static constexpr std::ptrdiff_t kMaxWordLength = 255;

  // The first CR, LF or end-of-file character from `from` on, or end_.
  [[gnu::always_inline]] const char* FindStop(const char* from) const {
#ifdef MENUCONVERT_BLOCK_LINES_SSE2
    const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i carriage_return =
        _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i end_of_file =
        _mm_set1_epi8(static_cast<char>(kEndOfFileCharacter));
    for (const char* at = from; at < end_; at += 16) {
      // Up to 15 bytes behind end_ are loaded; kReadSlack covers them.
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i stops =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, line_feed),
                                    _mm_cmpeq_epi8(bytes, carriage_return)),
                       _mm_cmpeq_epi8(bytes, end_of_file));
      const int mask = _mm_movemask_epi8(stops);
      if (mask != 0) {
        const char* const stop = at + __builtin_ctz(static_cast<unsigned>(mask));
        return stop < end_ ? stop : end_;
      }
    }
    return end_;
#else
    const char* at = from;
    while (at != end_) {
      const auto byte = static_cast<unsigned char>(*at);
      if (byte <= kEndOfFileCharacter &&
          (byte == kLineFeed || byte == kCarriageReturn ||
           byte == kEndOfFileCharacter)) {
        break;
      }
      ++at;
    }
    return at;
#endif
  }

  // Moves past the line end at `stop` (before end_); an end-of-file
  // character is never passed. False, with nothing moved, for a CR that is
  // the block's last byte.
  [[gnu::always_inline]] bool PassLineEnd(const char* stop) {
    const auto byte = static_cast<unsigned char>(*stop);
    if (byte == kEndOfFileCharacter) {
      next_ = stop;
      return true;
    }
    if (byte == kLineFeed) {
      next_ = stop + 1;
    } else {
      // A CR: the byte after it tells CR LF from CR alone.
      if (stop + 1 == end_) return false;
      next_ = stop + (static_cast<unsigned char>(stop[1]) == kLineFeed ? 2 : 1);
    }
    ++line_ends_;
    return true;
  }

  // Copies `kept` bytes of a field into its Limit bytes; a short field in
  // one fixed-size move, which may load from the block's slack and store
  // bytes behind the field's length that nothing reads.
  template <std::size_t Limit>
  static void CopyField(char (&bytes)[Limit], const char* from,
                        std::size_t kept) {
    static_assert(kReadSlack >= 32, "a short field is moved in 32 bytes");
    if constexpr (Limit <= 16) {
      std::memcpy(bytes, from, Limit);
    } else if constexpr (Limit < 32) {
      if (kept <= 16) {
        std::memcpy(bytes, from, 16);
      } else {
        std::memcpy(bytes, from, Limit);
      }
    } else {
      if (kept <= 32) {
        std::memcpy(bytes, from, 32);
      } else {
        std::memcpy(bytes, from, kept);
      }
    }
  }

  const char* next_;
  const char* end_;
  LineNumber line_ends_ = 0;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_BLOCK_LINES_H_
