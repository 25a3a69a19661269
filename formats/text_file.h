// The one text file type behind LineReader and LineWriter: one platform
// call per block, read through one buffer and written from a staging area.
//
// It is closed, open for input or open for output, and every operation
// checks that first: on a closed file it fails with 103, a read of a file
// open for output with 104, a write of one open for input with 105. Every
// failure ends the conversion through RaiseIoFailure. An input file counts
// the line ends it passes, so that a reader can tell each field's line.
#ifndef MENUCONVERT_FORMATS_TEXT_FILE_H_
#define MENUCONVERT_FORMATS_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bounded_text.h"
#include "formats/io_failure.h"
#include "platform/platform.h"

namespace menuconvert {

// The bytes that end a line, and the character that ends a legacy menu's
// data wherever it stands.
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfFileCharacter = 26;

// The size of the blocks a converted menu file is handed over in.
constexpr std::size_t kWriteBlockSize = 256;
// Any size reads the same fields; a large one saves system calls.
constexpr std::size_t kDefaultReadBlockSize = 64 * 1024;
// Bytes behind a block's fetched bytes that may be loaded, never used: a
// scan looks at 65 bytes at once, a short field is copied in one move.
constexpr std::size_t kReadSlack = 128;

// The unread bytes of the current block, `next` up to `end`, kReadSlack
// bytes of no meaning behind it. Each block fetched has a `block` of its own.
struct UnreadBytes {
  const char* next = nullptr;
  const char* end = nullptr;
  std::uint64_t block = 0;
};

class TextFile {
 public:
  explicit TextFile(Platform& platform,
                    std::size_t read_block_size = kDefaultReadBlockSize);
  // Releases an open file as a stopped program would: bytes still waiting to
  // be written are dropped.
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an existing file for reading, with no sharing. Needs a closed file.
  void Open(const std::string& path);
  // Creates or empties a file and opens it for writing, with no sharing.
  void Create(const std::string& path);

  // Reads at most `limit` (1..255) characters, up to the line's CR, LF or
  // end-of-file character, into `out`; returns how many.
  std::size_t ReadStringField(std::size_t limit, char* out);
  template <std::size_t Limit>
  void ReadStringField(BoundedText<Limit>& field) {
    field.length = static_cast<std::uint8_t>(ReadStringField(Limit, field.bytes));
  }
  // Passes over control characters and blanks, across line ends, then reads
  // one word as a number; 0 once the data has ended, where `found` (when
  // given) becomes false. A word that is not a number stops the conversion
  // with 106, its line and the word.
  std::uint32_t ReadNumberField(bool* found = nullptr);
  // Moves past the rest of the current line and its line end; returns how
  // many characters it passed before the line end.
  std::size_t FinishLine();
  // True when the data has ended: at the end of the file or before an
  // end-of-file character (26). Moves past nothing.
  bool AtEndOfFile();
  // The line the next character stands on.
  LineNumber Line() const { return line_; }
  // For a reader that takes whole lines where they lie in the block: the
  // bytes it may look at without a fetch (none unless open for input), and
  // the move to `next` within them, past `line_ends` line ends.
  UnreadBytes Unread() const {
    UnreadBytes unread;
    if (mode_ != Mode::kInput) return unread;
    unread.next = buffer_.data() + position_;
    unread.end = buffer_.data() + filled_;
    unread.block = blocks_fetched_;
    return unread;
  }
  void PassTo(const char* next, LineNumber line_ends);
  // Once the data has ended: the bytes behind the end-of-file character
  // that ended it (0 when the file did). A failed read ends the count; it
  // never stops the conversion.
  std::uint64_t CountBytesAfterData();

  // A writer lays out its lines in this area of at least `capacity` bytes,
  // kept from file to file, then writes its first `count` bytes, which the
  // file hands over in whole blocks.
  char* StagingArea(std::size_t capacity);
  void WriteStaged(std::size_t count);

  // A file open for output first hands over the bytes still waiting and is
  // flushed as far as `durability` says; the closing's own answer is not
  // looked at.
  void Close(FileDurability durability = FileDurability::kStarted);

  // The platform's handle of the open file.
  FileHandle Handle() const { return file_; }

 private:
  enum class Mode { kClosed, kInput, kOutput };
  static constexpr int kEndOfData = -1;

  void RequireInput();
  void RequireOutput();
  // The next byte of the data, or kEndOfData at the end of the file or at an
  // end-of-file character, which is never passed.
  int Peek();
  bool FetchBlock();
  // Passes over blanks, control characters and line ends; returns Peek().
  int PassBlanks(int next);
  // Cold and out of line, so that it weighs on no number read.
  [[noreturn, gnu::noinline, gnu::cold]] void StopAtBadNumber(
      std::string_view word);
  void HandOver(const char* bytes, std::size_t count);

  Platform& platform_;
  std::size_t read_block_size_;
  Mode mode_ = Mode::kClosed;
  FileHandle file_ = 0;
  std::vector<char> buffer_;
  std::vector<char> staging_;
  std::size_t position_ = 0;  // input: next byte to read
  std::size_t filled_ = 0;    // input: bytes fetched; output: bytes waiting
  bool file_ended_ = false;   // input: the system reported the end
  std::uint64_t blocks_fetched_ = 0;  // input: blocks fetched so far
  LineNumber line_ = 1;       // input: line ends passed, plus 1
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_TEXT_FILE_H_
