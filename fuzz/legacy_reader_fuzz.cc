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
#include "formats/record_layout.h"
#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"
#include "tests/record_checks.h"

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

// Every text field of the record holds no line end or end-of-file
// character.
template <const auto& Layout, typename Record>
void CheckTexts(const Record& record) {
  ForEachLine<Layout>([&](auto position) {
    constexpr auto& line = LineAt<Layout>(position);
    if constexpr (line.kind == LineKind::kText) {
      FUZZ_CHECK(HoldsNoStopCharacter(line.Of(record)));
    }
  });
}

void CheckFields(const ReadOutcome& outcome) {
  CheckTexts<kLegacyHeaderLayout>(outcome.header);
  FUZZ_CHECK(outcome.commands.Count >= 0 &&
             outcome.commands.Count <= kMaxLegacyCommands);
  for (int n = 0; n < outcome.commands.Count; ++n) {
    const LegacyCommand& command = outcome.commands.Entries[n];
    CheckTexts<kLegacyEntryLayout>(command);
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
    FUZZ_CHECK(FirstDifference<kLegacyHeaderLayout>(byte_by_byte->header,
                                                    outcome.header)
                   .empty());
    FUZZ_CHECK(byte_by_byte->commands.Count == outcome.commands.Count);
    for (int n = 0; n < outcome.commands.Count; ++n) {
      FUZZ_CHECK(FirstDifference<kLegacyEntryLayout>(
                     byte_by_byte->commands.Entries[n],
                     outcome.commands.Entries[n])
                     .empty());
    }
  }
  return 0;
}
