// The lines of a stretch of a legacy menu file's block, found ahead of the
// fields that read them, for the converter's plain reading.
//
// Field after field, each field's end must be found before the next one's
// start is known: a chain of loads and compares the processor cannot
// overlap. The index finds the line ends of 64 bytes at a time instead.
//
// A line is indexed only once its CR, LF or CR LF lies in the block (a CR
// as the block's last byte may yet be a CR LF), and never past an
// end-of-file character. The rest is left to TextFile's field reads.
#ifndef MENUCONVERT_FORMATS_LINE_INDEX_H_
#define MENUCONVERT_FORMATS_LINE_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "formats/text_file.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define MENUCONVERT_LINE_INDEX_SSE2 1
#endif

namespace menuconvert {

class LineIndex {
 public:
  // Lines held at once; past them the index starts over.
  static constexpr std::uint32_t kMaxLines = 512;

  LineIndex() { starts_[0] = 0; }

  // Makes sure that `lines` lines from `unread.next`, a line start, are
  // indexed; false when they cannot all be settled in the block.
  [[gnu::always_inline]] bool Ensure(const UnreadBytes& unread,
                                     std::uint32_t lines) {
    if (unread.block != block_ || unread.next != base_ + starts_[cursor_] ||
        cursor_ + lines > kMaxLines) {
      StartAt(unread);
    }
    while (count_ < cursor_ + lines) {
      if (!settled_ || scanned_ >= length_) return false;
      ScanChunk();
    }
    return true;
  }

  // The lines from the next unread one: line n is Length(n) bytes from
  // Start(n). A copy, so that no field store can be taken to change it.
  struct Lines {
    const char* base;
    const std::uint32_t* starts;
    const std::uint32_t* stops;
    const char* Start(std::uint32_t n) const { return base + starts[n]; }
    std::size_t Length(std::uint32_t n) const { return stops[n] - starts[n]; }
  };
  Lines Unread() const {
    return Lines{base_, starts_ + cursor_, stops_ + cursor_};
  }
  // Where the next `lines` lines end, past their line ends; they count as
  // read from then on.
  const char* Pass(std::uint32_t lines) {
    cursor_ += lines;
    return base_ + starts_[cursor_];
  }

 private:
  void StartAt(const UnreadBytes& unread) {
    block_ = unread.block;
    base_ = unread.next;
    length_ = static_cast<std::uint32_t>(unread.end - unread.next);
    cursor_ = 0;
    count_ = 0;
    starts_[0] = 0;
    scanned_ = 0;
    carriage_return_carry_ = 0;
    settled_ = true;
  }

  // Indexes every line end among the 64 bytes from `scanned_`; the slack
  // behind the block makes them and the byte after them loadable.
  void ScanChunk() {
    const char* const chunk = base_ + scanned_;
    std::uint64_t line_feeds = 0;
    std::uint64_t carriage_returns = 0;
    std::uint64_t end_of_file = 0;
#ifdef MENUCONVERT_LINE_INDEX_SSE2
    const auto equal_to = [](__m128i bytes, unsigned char byte) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte))))));
    };
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(chunk + 16 * part));
      const int shift = 16 * part;
      line_feeds |= equal_to(bytes, kLineFeed) << shift;
      carriage_returns |= equal_to(bytes, kCarriageReturn) << shift;
      end_of_file |= equal_to(bytes, kEndOfFileCharacter) << shift;
    }
#else
    for (int at = 0; at < 64; ++at) {
      const auto byte = static_cast<unsigned char>(chunk[at]);
      const std::uint64_t which = std::uint64_t{1} << at;
      if (byte == kLineFeed) line_feeds |= which;
      if (byte == kCarriageReturn) carriage_returns |= which;
      if (byte == kEndOfFileCharacter) end_of_file |= which;
    }
#endif
    const std::uint32_t left = length_ - scanned_;
    std::uint64_t inside =
        left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    // The data ends at an end-of-file character, and a CR as the block's
    // last byte may yet be a CR LF: the index ends before either.
    if (end_of_file & inside) {
      inside &= (end_of_file & inside & (0 - (end_of_file & inside))) - 1;
      settled_ = false;
    }
    if (left <= 64 && (carriage_returns >> (left - 1) & 1) != 0 &&
        (inside >> (left - 1) & 1) != 0) {
      inside &= ~(std::uint64_t{1} << (left - 1));
      settled_ = false;
    }
    line_feeds &= inside;
    carriage_returns &= inside;
    // A LF right behind a CR belongs to the CR's line end.
    const std::uint64_t paired_line_feeds =
        line_feeds & ((carriage_returns << 1) | carriage_return_carry_);
    const std::uint64_t next_is_line_feed =
        left > 64 && static_cast<unsigned char>(chunk[64]) == kLineFeed ? 1
                                                                        : 0;
    const std::uint64_t pairs =
        carriage_returns & ((line_feeds >> 1) | (next_is_line_feed << 63));
    carriage_return_carry_ = carriage_returns >> 63;
    std::uint64_t ends = (line_feeds & ~paired_line_feeds) | carriage_returns;
    // Locals: the stores into the tables could otherwise be taken to change
    // them.
    const std::uint32_t scanned = scanned_;
    std::uint32_t* const stops = stops_ + count_;
    std::uint32_t* const starts = starts_ + count_ + 1;
    // Eight are taken whether there are eight or not, so that the loop's
    // end is seldom a branch to guess; what is taken past the last line end
    // is overwritten or never read. The high bit keeps ctz defined.
    std::uint32_t found = 0;
    const auto take = [&] {
      const unsigned bit = static_cast<unsigned>(
          __builtin_ctzll(ends | (std::uint64_t{1} << 63)));
      const std::uint32_t at = scanned + bit;
      stops[found] = at;
      starts[found] = at + 1 + static_cast<std::uint32_t>(pairs >> bit & 1);
      found += ends != 0 ? 1 : 0;
      ends &= ends - 1;
    };
    for (int n = 0; n < 8; ++n) take();
    while (ends != 0) take();
    count_ += found;
    scanned_ = scanned + 64;
    // Full: the lines wanted next are indexed anew from where they start.
    if (count_ >= kMaxLines) settled_ = false;
  }

  std::uint64_t block_ = ~std::uint64_t{0};
  const char* base_ = nullptr;  // the first indexed line's start
  std::uint32_t length_ = 0;    // bytes from base_ to the block's end
  std::uint32_t cursor_ = 0;    // the next unread line
  std::uint32_t count_ = 0;     // lines indexed
  // Offsets from base_: line n ends at stops_[n], and its line end is
  // passed at starts_[n + 1]. A chunk may add 64 lines to a nearly full
  // index. Not cleared: StartAt sets what is read before anything is.
  std::uint32_t starts_[kMaxLines + 65];
  std::uint32_t stops_[kMaxLines + 64];
  std::uint32_t scanned_ = 0;  // bytes from base_ looked at so far
  // 1 when the last byte looked at was a CR.
  std::uint64_t carriage_return_carry_ = 0;
  // False once the index can take no further line: it ends there.
  bool settled_ = true;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_LINE_INDEX_H_
