// Reads the fuzz input as a legacy menu file: its header, then its command
// entries. Every input either reads whole or stops with "Invalid input" or
// the 100-command limit; no field holds a line end or the end-of-file
// character; where the reader's blocks end never changes what it reads; and a
// reader with an observer reads the very same, each field once, in order,
// on lines that never go back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/io_failure.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "formats/read_observer.h"
#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"

namespace menuconvert {
namespace {

constexpr char kLegacyCopy[] = "/menus/m.oldmnu";

struct ReadOutcome {
  bool stopped = false;
  IoError number = 0;
  StopReason reason = StopReason::kIoError;
  LineNumber stop_line = 0;
  LegacyMenuHeader header;
  LegacyCommandList commands;
};

// Checks that fields come one by one, header first, then each command's
// fourteen, on lines that never go back.
class FieldOrder : public ReadObserver {
 public:
  void OnField(const FieldRead& field) override {
    FUZZ_CHECK(field.command == command_ && field.field == next_field_);
    FUZZ_CHECK(field.line >= line_);
    FUZZ_CHECK(field.limit == 0 || field.text.size() <= field.limit);
    FUZZ_CHECK(field.limit == 0 || field.characters >= field.text.size());
    line_ = field.line;
    const int fields = command_ == 0 ? kLegacyHeaderFields : kLegacyEntryFields;
    if (++next_field_ == fields) {
      ++command_;
      next_field_ = 0;
    }
  }
  void OnDataEnd(LineNumber line, std::uint64_t) override {
    FUZZ_CHECK(line >= line_ && next_field_ == 0);
  }

 private:
  int command_ = 0;
  int next_field_ = 0;
  LineNumber line_ = 1;
};

void ReadWhole(const std::string& bytes, std::size_t block_size,
               ReadOutcome& outcome, bool observed) {
  FakePlatform platform;
  platform.AddFile(kLegacyCopy, bytes);
  LineReader reader(platform, block_size);
  FieldOrder order;
  ReadObserver* observer = observed ? &order : nullptr;
  try {
    reader.Open(kLegacyCopy);
    ReadLegacyHeader(reader, outcome.header, observer);
    ReadLegacyCommands(reader, platform, outcome.commands, observer);
    reader.Close();
  } catch (const IoFailure& failure) {
    outcome.stopped = true;
    outcome.number = failure.number;
    outcome.reason = failure.reason;
    outcome.stop_line = failure.line;
  }
  FUZZ_CHECK(platform.OpenFileCount() == (outcome.stopped ? 1 : 0));
  FUZZ_CHECK(platform.Contents(kLegacyCopy) == bytes);
}

template <std::size_t Limit>
bool HoldsNoStopCharacter(const BoundedText<Limit>& field) {
  return field.length <= Limit &&
         field.View().find_first_of(std::string_view("\r\n\x1A", 3)) ==
             std::string_view::npos;
}

bool HeadersEqual(const LegacyMenuHeader& a, const LegacyMenuHeader& b) {
  return a.Text1 == b.Text1 && a.Text2 == b.Text2 && a.Number3 == b.Number3 &&
         a.Text4 == b.Text4 && a.Text5 == b.Text5 && a.Text6 == b.Text6 &&
         a.Text7 == b.Text7 && a.Mode == b.Mode && a.Number9 == b.Number9 &&
         a.Number10 == b.Number10 && a.Number11 == b.Number11 &&
         a.Number12 == b.Number12;
}

bool CommandsEqual(const LegacyCommand& a, const LegacyCommand& b) {
  for (int link = 0; link < kLinkCount; ++link) {
    if (a.Links[link] != b.Links[link]) return false;
  }
  return a.Text == b.Text && a.ExtraText1 == b.ExtraText1 &&
         a.ExtraText2 == b.ExtraText2 && a.Key == b.Key &&
         a.FallbackKey == b.FallbackKey && a.ShortText == b.ShortText &&
         a.Code == b.Code && a.Data == b.Data && a.Value1 == b.Value1 &&
         a.Value2 == b.Value2;
}

void CheckFields(const ReadOutcome& outcome) {
  const LegacyMenuHeader& header = outcome.header;
  FUZZ_CHECK(HoldsNoStopCharacter(header.Text1));
  FUZZ_CHECK(HoldsNoStopCharacter(header.Text2));
  FUZZ_CHECK(HoldsNoStopCharacter(header.Text4));
  FUZZ_CHECK(HoldsNoStopCharacter(header.Text5));
  FUZZ_CHECK(HoldsNoStopCharacter(header.Text6));
  FUZZ_CHECK(HoldsNoStopCharacter(header.Text7));
  FUZZ_CHECK(outcome.commands.Count >= 0 &&
             outcome.commands.Count <= kMaxLegacyCommands);
  for (int n = 0; n < outcome.commands.Count; ++n) {
    const LegacyCommand& command = outcome.commands.Entries[n];
    FUZZ_CHECK(HoldsNoStopCharacter(command.Text));
    FUZZ_CHECK(HoldsNoStopCharacter(command.ExtraText1));
    FUZZ_CHECK(HoldsNoStopCharacter(command.ExtraText2));
    FUZZ_CHECK(HoldsNoStopCharacter(command.Key));
    FUZZ_CHECK(HoldsNoStopCharacter(command.FallbackKey));
    FUZZ_CHECK(HoldsNoStopCharacter(command.ShortText));
    FUZZ_CHECK(HoldsNoStopCharacter(command.Code));
    FUZZ_CHECK(HoldsNoStopCharacter(command.Data));
    FUZZ_CHECK(!command.Key.Empty() || command.FallbackKey.Empty());
  }
}

}  // namespace
}  // namespace menuconvert

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace menuconvert;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Each outcome holds a whole command list: too large for the stack.
  static auto in_large_blocks = std::make_unique<ReadOutcome>();
  static auto byte_by_byte = std::make_unique<ReadOutcome>();
  *in_large_blocks = ReadOutcome();
  *byte_by_byte = ReadOutcome();
  ReadWhole(bytes, kDefaultReadBlockSize, *in_large_blocks, false);
  ReadWhole(bytes, 1, *byte_by_byte, true);

  const ReadOutcome& outcome = *in_large_blocks;
  if (outcome.stopped) {
    FUZZ_CHECK((outcome.reason == StopReason::kBadNumber &&
                outcome.number == kErrorInvalidInput) ||
               outcome.reason == StopReason::kTooManyCommands);
  } else {
    CheckFields(outcome);
  }

  FUZZ_CHECK(byte_by_byte->stopped == outcome.stopped);
  FUZZ_CHECK(byte_by_byte->number == outcome.number);
  FUZZ_CHECK(byte_by_byte->reason == outcome.reason);
  FUZZ_CHECK(byte_by_byte->stop_line == outcome.stop_line);
  if (!outcome.stopped) {
    FUZZ_CHECK(HeadersEqual(byte_by_byte->header, outcome.header));
    FUZZ_CHECK(byte_by_byte->commands.Count == outcome.commands.Count);
    for (int n = 0; n < outcome.commands.Count; ++n) {
      FUZZ_CHECK(CommandsEqual(byte_by_byte->commands.Entries[n],
                               outcome.commands.Entries[n]));
    }
  }
  return 0;
}
