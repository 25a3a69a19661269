// A text field of 0 to Limit 8-bit characters, held in place.
//
// The menu records hold hundreds of text fields; keeping each one in a fixed
// array means that reading a legacy menu file and clearing an item allocate
// nothing, and that no field can ever grow past its limit.
#ifndef MENUCONVERT_FORMATS_BOUNDED_TEXT_H_
#define MENUCONVERT_FORMATS_BOUNDED_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace menuconvert {

template <std::size_t Limit>
struct BoundedText {
  static_assert(Limit >= 1 && Limit <= 255, "field limits are 1 to 255");
  static constexpr std::size_t kLimit = Limit;

  char bytes[Limit];
  std::uint8_t length = 0;

  std::string_view View() const { return std::string_view(bytes, length); }
  bool Empty() const { return length == 0; }

  // Keeps at most Limit characters of `text`.
  void Assign(std::string_view text) {
    const std::size_t kept = text.size() < Limit ? text.size() : Limit;
    if (kept != 0) std::memcpy(bytes, text.data(), kept);
    length = static_cast<std::uint8_t>(kept);
  }

  // Takes all of a field that is never longer, in one fixed-size move.
  template <std::size_t Shorter>
  void AssignFrom(const BoundedText<Shorter>& text) {
    static_assert(Shorter <= Limit, "the field fits whole");
    std::memcpy(bytes, text.bytes, Shorter);
    length = text.length;
  }
};

template <std::size_t A, std::size_t B>
bool operator==(const BoundedText<A>& a, const BoundedText<B>& b) {
  return a.View() == b.View();
}

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_BOUNDED_TEXT_H_
