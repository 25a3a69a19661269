#include "bench/menu_generator.h"

#include <cstdio>
#include <vector>

namespace menubench {
namespace {

constexpr int kMostCollected = 25;

const char* const kActions[] = {
    "Read messages",     "Post a message",   "Scan for new mail",
    "File areas",        "Download a file",  "Upload a file",
    "Who is online",     "Bulletins",        "Door games",
    "Chat with the sysop", "Change your settings", "Last callers",
    "Voting booth",      "Quick scan",       "Expert mode on/off",
    "Help with this menu", "Goodbye (log off)", "Message areas",
    "Search the file list", "System information", "User list",
    "Leave a comment",   "Time bank",        "Newsletter",
};
const char* const kAreas[] = {
    "General", "Programming", "Ham radio", "Trading post", "Local news",
    "Sysop's corner", "Retro games", "Music", "Fidonet echo", "Help desk",
};
const char* const kCodes[] = {
    "MR", "MP", "MS", "FL", "FD", "FU", "WO", "BL", "DO", "CH",
    "UC", "LC", "VB", "QS", "XM", "HE", "GB", "MA", "FS", "SI",
};
const char* const kDataPatterns[] = {
    "/AREA=%u /NEW",      "DOORS\\GAME%u.BAT %%N",  "TEXT\\BULL%u.ANS",
    "/CONF=%u",           "/SCAN=ALL /FROM=%u",     "MENU%u",
    "/LIST=%u /PAUSE",    "COMMENT %u",             "/TIME=%u",
};
const char* const kMenuTitles[] = {
    "Main Menu", "Message Menu", "File Menu", "Doors Menu", "Sysop Menu",
    "Settings Menu", "Conference Menu", "Bulletin Menu",
};

enum class LineEnds { kCrLf, kLf, kMixed };

template <std::size_t N>
const char* Pick(SeededRandom& random, const char* const (&list)[N]) {
  return list[random.Below(static_cast<std::uint32_t>(N))];
}

// Writes lines with the file's line ends. In a mixed file a line that ends
// with CR alone is never followed by an empty line that ends with LF alone:
// CR then LF would read as one line end and shift every later field.
class LegacyFileBuilder {
 public:
  LegacyFileBuilder(SeededRandom& random, LineEnds line_ends)
      : random_(random), line_ends_(line_ends) {}

  void Line(const std::string& text) {
    bytes_ += text;
    LineEnds end = line_ends_;
    if (end == LineEnds::kMixed) {
      const std::uint32_t roll = random_.Below(10);
      end = roll < 5 ? LineEnds::kCrLf : roll < 8 ? LineEnds::kLf : LineEnds::kMixed;
      if (end == LineEnds::kLf && text.empty() && last_was_cr_) end = LineEnds::kCrLf;
    }
    switch (end) {
      case LineEnds::kCrLf: bytes_ += "\r\n"; break;
      case LineEnds::kLf: bytes_ += "\n"; break;
      case LineEnds::kMixed: bytes_ += "\r"; break;  // CR alone
    }
    last_was_cr_ = end == LineEnds::kMixed;
  }
  void Number(std::uint32_t value) { Line(std::to_string(value)); }
  std::string& Bytes() { return bytes_; }

 private:
  SeededRandom& random_;
  LineEnds line_ends_;
  bool last_was_cr_ = false;
  std::string bytes_;
};

std::string Format(const char* pattern, std::uint32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A menu key as operators choose them: a letter or digit, sometimes a
// two-character key or a punctuation hot key.
std::string MakeKey(SeededRandom& random) {
  static const char kSingles[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?*/";
  std::string key(1, kSingles[random.Below(sizeof kSingles - 1)]);
  if (random.Chance(20)) key += kSingles[random.Below(26)];
  return key;
}

std::string WithDecoration(SeededRandom& random, std::string text) {
  // Box-drawing bytes of the old code pages, as menus drew their frames.
  if (random.Chance(15)) text = "\xB3 " + text + " \xB3";
  if (random.Chance(3)) text += std::string(90, '\xC4');  // past any limit
  return text;
}

}  // namespace

std::uint64_t SeededRandom::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint32_t SeededRandom::Below(std::uint32_t bound) {
  return static_cast<std::uint32_t>((Next() >> 32) % bound);
}

std::string GenerateLegacyMenu(std::uint64_t seed, int command_count) {
  SeededRandom random(seed);
  const std::uint32_t style = random.Below(100);
  const LineEnds line_ends = style < 55   ? LineEnds::kCrLf
                             : style < 80 ? LineEnds::kLf
                                          : LineEnds::kMixed;
  LegacyFileBuilder file(random, line_ends);

  const std::string title = Pick(random, kMenuTitles);
  const bool mode_set = random.Chance(25);
  file.Line(WithDecoration(random, "-= " + title + " =-"));
  file.Line("Make your selection, or ? for help: ");
  file.Number(random.Below(4));
  file.Line(title);
  file.Line(random.Chance(50) ? "" : "SYSOP");
  file.Line("MENU" + std::to_string(random.Below(100)));
  file.Line(random.Chance(40) ? "" : "Command");
  file.Number(mode_set ? 1 + random.Below(2) : 0);
  file.Number(random.Below(16));
  file.Number(random.Below(256));
  file.Number(random.Below(8));
  file.Number(random.Below(300));  // keeps the low eight bits

  // About four commands to a key, as items group them; a few keys appear
  // again in the other letter case, which makes no item of their own.
  std::vector<std::string> keys;
  const int key_count = command_count / 4 + 1;
  while (static_cast<int>(keys.size()) < key_count) {
    std::string key = MakeKey(random);
    bool taken = false;
    for (const std::string& other : keys) taken = taken || other == key;
    if (!taken) keys.push_back(key);
  }
  std::vector<int> collected(keys.size(), 0);

  std::size_t previous = 0;
  for (int n = 0; n < command_count; ++n) {
    std::size_t which = random.Below(static_cast<std::uint32_t>(keys.size()));
    // Commands of one key often stand together, as an operator adds them.
    if (n > 0 && random.Chance(35)) which = previous;
    while (collected[which] == kMostCollected) which = (which + 1) % keys.size();
    ++collected[which];
    previous = which;
    std::string key = keys[which];
    if (random.Chance(4)) {
      for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    std::string fallback;
    if (random.Chance(5)) {
      fallback = key;
      key.clear();  // the reader takes the fallback key instead
    }
    const std::string action = Pick(random, kActions);
    std::string code = Pick(random, kCodes);
    if (random.Chance(8)) code = random.Chance(50) ? "" : "-";  // display only

    file.Line(WithDecoration(random, "(" + keys[which] + ") " + action));
    file.Line(key);
    file.Line(fallback);
    file.Line(action.substr(0, 30));
    file.Line(code);
    file.Line(code.size() == 2 ? Format(Pick(random, kDataPatterns),
                                        random.Below(40))
                               : "");
    file.Number(random.Below(10));
    file.Number(random.Below(200));
    for (int link = 0; link < 4; ++link) {
      // Most commands link nowhere; some to a command before or after them,
      // rarely to a number past the end of the list.
      const std::uint32_t roll = random.Below(100);
      file.Number(roll < 70   ? 0
                  : roll < 97 ? 1 + random.Below(static_cast<std::uint32_t>(command_count))
                              : static_cast<std::uint32_t>(command_count) + 1 + random.Below(20));
    }
    file.Line(random.Chance(40) ? "" : std::string("Area: ") + Pick(random, kAreas));
    file.Line(random.Chance(60) ? "" : "Press any key to go on");
  }
  // Files saved by old editors end with the end-of-file character.
  if (random.Chance(10)) file.Bytes() += '\x1A';
  return file.Bytes();
}

std::string GeneratedMenuName(int index) {
  char name[32];
  if (index % 7 == 3) {
    std::snprintf(name, sizeof name, "MENU%04d.MNU", index);
  } else {
    std::snprintf(name, sizeof name, "menu%04d.mnu", index);
  }
  return name;
}

}  // namespace menubench
