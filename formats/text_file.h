// The one text file type behind LineReader and LineWriter.
//
// A menu file is read through one buffer, field by field or by a reader
// that indexes whole lines of a block and passes over what it took; it is
// written from a staging area where a writer lays out all its lines at once.
// Either way there is one platform call per block. It is closed, open for input or
// open for output, and every operation checks that state first: any
// operation on a closed file fails with 103, a reading operation on a file
// open for output with 104, a writing operation on a file open for input with
// 105. Every failure ends the conversion through RaiseIoFailure.
//
// An input file counts the line ends it passes, so that a reader can tell
// on which line each field stands; nothing else depends on the count.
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
// The size of the blocks a legacy menu file is fetched in. Any size reads the
// same fields; a large one saves system calls.
constexpr std::size_t kDefaultReadBlockSize = 64 * 1024;
// Bytes that may be loaded, never used, behind the fetched bytes of a block,
// so that a scan can look at 64 bytes and the one after them at once and a
// short field can be copied in one fixed-size move.
constexpr std::size_t kReadSlack = 128;

// The unread bytes of the current block: `next` up to `end`, with
// kReadSlack loadable bytes behind `end` whose values mean nothing. `block`
// tells the blocks a file has fetched apart: a new block, even in the same
// buffer, has another number.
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
  // For a reader that takes whole lines where they lie in the block and
  // leaves every line it cannot settle there to the field reads: the bytes
  // it may look at without a fetch (none unless the file is open for input),
  // and the move past `next`, a place within them, having passed
  // `line_ends` line ends.
  UnreadBytes Unread() const {
    UnreadBytes unread;
    if (mode_ != Mode::kInput) return unread;
    unread.next = buffer_.data() + position_;
    unread.end = buffer_.data() + filled_;
    unread.block = blocks_fetched_;
    return unread;
  }
  void PassTo(const char* next, LineNumber line_ends);
  // Once the data has ended: how many bytes the file holds behind the
  // end-of-file character that ended it, read on in blocks to the end of the
  // file (0 when the file itself ended). A failed read ends the count; it
  // never stops the conversion.
  std::uint64_t CountBytesAfterData();

  // A writer lays out its lines, each ending in CR LF, in this area of at
  // least `capacity` bytes, kept from file to file, then writes its first
  // `count` bytes, which the file hands over in whole blocks.
  char* StagingArea(std::size_t capacity);
  void WriteStaged(std::size_t count);

  // A file open for output first hands over the bytes still waiting, then
  // has the platform flush it as far as `durability` says; the system's
  // answer to the closing itself is not looked at.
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
  // Passes over control characters, blanks and line ends, counting lines;
  // returns the next byte, as Peek does.
  int PassBlanks(int next);
  // Out of line: it is cold, and its failure record would weigh on every
  // number read.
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
