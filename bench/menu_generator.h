// Seeded legacy menu files for the benchmarks: what an operator's menu
// directory holds, with items whose commands share a key, keys that differ
// only in letter case, empty keys with a fallback, links between commands,
// and files that end lines with CR LF, LF alone, or a mix of CR LF, LF and CR.
//
// The same seed gives the same bytes on every machine: the generator uses its
// own random numbers, not the standard library's distributions.
#ifndef MENUCONVERT_BENCH_MENU_GENERATOR_H_
#define MENUCONVERT_BENCH_MENU_GENERATOR_H_

#include <cstdint>
#include <string>

namespace menubench {

// A small, fast random number source whose sequence is fixed by its seed.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A number from 0 to bound - 1; bound must not be 0.
  std::uint32_t Below(std::uint32_t bound);
  // True with a chance of `percent` in 100.
  bool Chance(std::uint32_t percent) { return Below(100) < percent; }

 private:
  std::uint64_t state_;
};

// The bytes of one legacy menu file of `command_count` (0 to 100) commands.
// Every file stays within the converter's limits (at most 25 commands that
// an item collects) and holds only valid number lines, so it converts.
std::string GenerateLegacyMenu(std::uint64_t seed, int command_count);

// The name of the `index`th file of a generated directory: unique up to its
// first dot, mostly lower case, some in capitals as old systems wrote them.
std::string GeneratedMenuName(int index);

}  // namespace menubench

#endif  // MENUCONVERT_BENCH_MENU_GENERATOR_H_
