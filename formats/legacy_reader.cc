#include "formats/legacy_reader.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "formats/io_failure.h"
#include "formats/line_index.h"
#include "formats/number_word.h"
#include "formats/record_layout.h"

namespace menuconvert {
namespace {

// Copies `kept` bytes of a line into a field of Limit bytes; a short field
// in one fixed-size move, which may load from the block's slack and store
// bytes behind the field's length that nothing reads.
template <std::size_t Limit>
[[gnu::always_inline]] inline void CopyField(char (&bytes)[Limit],
                                             const char* from,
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

// The fields of a file as the converter reads them: nothing but the reads.
// A header or an entry whose lines the index settles in the block is taken
// from there in one go; any other is read field by field.
class PlainFields {
 public:
  explicit PlainFields(LineReader& reader) : reader_(reader) {}
  void StartCommand(int) {}

  bool WholeHeader(LegacyMenuHeader& header) {
    return WholeRecord<kLegacyHeaderLayout>(header);
  }

  bool WholeEntry(LegacyCommand& command) {
    return WholeRecord<kLegacyEntryLayout>(command);
  }

  template <std::size_t Limit>
  void Text(BoundedText<Limit>& field) {
    reader_.ReadStringField(field);
    reader_.FinishLine();
  }

  std::uint8_t Number() {
    const std::uint32_t value = reader_.ReadNumberField();
    reader_.FinishLine();
    return KeptNumber(value);
  }

 private:
  // Every text first, then the numbers, the first one a line does not give
  // leaving the whole record to the field reads.
  template <const auto& Layout, typename Record>
  [[gnu::always_inline]] bool WholeRecord(Record& record) {
    constexpr auto kLines = static_cast<std::uint32_t>(kLineCount<Layout>);
    if (!index_.Ensure(reader_.Unread(), kLines)) return false;
    const LineIndex::Lines lines = index_.Unread();
    ForEachLine<Layout>([&](auto position) {
      constexpr auto& line = LineAt<Layout>(position);
      if constexpr (line.kind == LineKind::kText) {
        Line(lines, position, line.Of(record));
      }
    });
    const bool numbers = EveryLine<Layout>([&](auto position) {
      constexpr auto& line = LineAt<Layout>(position);
      if constexpr (line.kind == LineKind::kNumber) {
        return Line(lines, position, &line.Of(record));
      } else {
        return true;
      }
    });
    if (numbers) PassLines(kLines);
    return numbers;
  }

  // A text field: at most Limit characters of indexed line `n`.
  template <std::size_t Limit>
  [[gnu::always_inline]] static void Line(const LineIndex::Lines& lines,
                                          std::uint32_t n,
                                          BoundedText<Limit>& field) {
    const std::size_t length = lines.Length(n);
    const std::size_t kept = length < Limit ? length : Limit;
    CopyField(field.bytes, lines.Start(n), kept);
    field.length = static_cast<std::uint8_t>(kept);
  }

  // A number field from indexed line `n`, when its line starts with its
  // word: nearly always the whole line, one to three decimal digits. A line
  // that starts with blanks (the number may stand lines further on) or
  // holds a word that is no number is left to the field reads, which pass
  // the blanks or stop the conversion.
  [[gnu::always_inline]] static bool Line(const LineIndex::Lines& lines,
                                          std::uint32_t n,
                                          std::uint8_t* value) {
    const char* const line = lines.Start(n);
    const std::size_t length = lines.Length(n);
    if (length == 0 || !IsWordCharacter(static_cast<unsigned char>(line[0]))) {
      return false;
    }
    std::uint32_t parsed;
    std::size_t word = length;
    if (!ParseNumberWord(std::string_view(line, length), &parsed)) {
      // The word is followed by more on its line, or is no number.
      word = WordLength(line, length);
      if (word == length ||
          !ParseNumberWord(std::string_view(line, word), &parsed)) {
        return false;
      }
    }
    // A longer word is cut by the field reads.
    if (word >= kMaxWordLength) return false;
    *value = KeptNumber(parsed);
    return true;
  }

  void PassLines(std::uint32_t lines) {
    reader_.PassTo(index_.Pass(lines), lines);
  }

  LineReader& reader_;
  LineIndex index_;
};

// The same reads, each field reported with its line and what its line held.
class ObservedFields {
 public:
  ObservedFields(LineReader& reader, ReadObserver& observer)
      : reader_(reader), observer_(observer) {}
  void StartCommand(int command) {
    command_ = command;
    field_ = 0;
  }

  template <std::size_t Limit>
  void Text(BoundedText<Limit>& field) {
    FieldRead read = Start();
    read.present = !reader_.AtEndOfFile();
    read.limit = Limit;
    reader_.ReadStringField(field);
    read.text = field.View();
    read.characters = field.length + reader_.FinishLine();
    observer_.OnField(read);
  }

  std::uint8_t Number() {
    FieldRead read = Start();
    read.number = reader_.ReadNumberField(&read.present);
    read.line = reader_.Line();
    reader_.FinishLine();
    observer_.OnField(read);
    return KeptNumber(read.number);
  }

  // Every field is reported as it is read.
  bool WholeEntry(LegacyCommand&) { return false; }

 private:
  FieldRead Start() {
    FieldRead read;
    read.command = command_;
    read.field = field_++;
    read.line = reader_.Line();
    return read;
  }

  LineReader& reader_;
  ReadObserver& observer_;
  int command_ = 0;
  int field_ = 0;
};

// Every field of a record in line order, read by `fields`. Out of line: in
// the plain reading it is the rare way, and kept apart it leaves the
// registers of the whole-record reading alone.
template <const auto& Layout, typename Fields, typename Record>
[[gnu::noinline]] void ReadFields(Fields& fields, Record& record) {
  ForEachLine<Layout>([&](auto position) {
    constexpr auto& line = LineAt<Layout>(position);
    if constexpr (line.kind == LineKind::kText) {
      fields.Text(line.Of(record));
    } else {
      line.Of(record) = fields.Number();
    }
  });
}

template <typename Fields>
void ReadCommandEntries(LineReader& reader, Fields& fields, Platform& platform,
                        LegacyCommandList& commands) {
  commands.Count = 0;
  while (!reader.AtEndOfFile()) {
    if (commands.Count == kMaxLegacyCommands) {
      IoFailure failure;
      failure.reason = StopReason::kTooManyCommands;
      failure.command = kMaxLegacyCommands + 1;
      failure.line = reader.Line();
      RaiseStop(platform, std::move(failure));
    }
    LegacyCommand& command = commands.Entries[commands.Count++];
    fields.StartCommand(commands.Count);
    if (!fields.WholeEntry(command)) {
      ReadFields<kLegacyEntryLayout>(fields, command);
    }
    if (command.Key.Empty()) command.Key = command.FallbackKey;
  }
}

}  // namespace

void ReadLegacyHeader(LineReader& reader, LegacyMenuHeader& header,
                      ReadObserver* observer) {
  if (observer == nullptr) {
    PlainFields fields(reader);
    if (!fields.WholeHeader(header)) {
      ReadFields<kLegacyHeaderLayout>(fields, header);
    }
    return;
  }
  ObservedFields fields(reader, *observer);
  ReadFields<kLegacyHeaderLayout>(fields, header);
}

void ReadLegacyCommands(LineReader& reader, Platform& platform,
                        LegacyCommandList& commands, ReadObserver* observer) {
  if (observer == nullptr) {
    PlainFields fields(reader);
    ReadCommandEntries(reader, fields, platform, commands);
    return;
  }
  ObservedFields fields(reader, *observer);
  ReadCommandEntries(reader, fields, platform, commands);
  observer->OnDataEnd(reader.Line(), reader.CountBytesAfterData());
}

}  // namespace menuconvert
