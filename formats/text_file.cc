/*
 * Reads a menu file through a block buffer and writes one through a block buffer plus a staging
 * area, one file and one direction at a time as mode_ tells. On input, position_ and filled_ bound
 * the unread bytes, FetchBlock refills them, and line_ follows the line ends passed. A field read
 * stops in front of its line end, so FinishLine has to follow before the next line's text is read.
 * On output, bytes go from StagingArea through WriteStaged to HandOver, and Close writes what
 * still waits. Code after RaiseIoFailure and RaiseStop relies on their not returning.
 */
#include "formats/text_file.h"

#include <cstring>
#include <utility>

#include "formats/io_failure.h"
#include "formats/number_word.h"

namespace menuconvert {
namespace {

// Most bytes of a line lie above all three stop characters, so one
// comparison settles them.
inline bool StopsStringField(unsigned char byte) {
  // The first comparison works only while kEndOfFileCharacter is the largest of the three; a tab
  // passes it and is then cleared by the other tests.
  return byte <= kEndOfFileCharacter &&
         (byte == kLineFeed || byte == kCarriageReturn ||
          byte == kEndOfFileCharacter);
}

}  // namespace

// A block size of 0 becomes 1, because a read of zero bytes is what FetchBlock takes for the end
// of the file.
TextFile::TextFile(Platform& platform, std::size_t read_block_size)
    : platform_(platform),
      read_block_size_(read_block_size == 0 ? 1 : read_block_size) {}

// Closes the handle only: output bytes still waiting in buffer_ are written by Close, not here.
TextFile::~TextFile() {
  if (mode_ != Mode::kClosed) platform_.CloseFile(file_);
}

void TextFile::Open(const std::string& path) {
  if (mode_ != Mode::kClosed) RaiseIoFailure(platform_, kErrorFileNotOpen);
  const IoError error = platform_.OpenForReading(path, &file_);
  if (error != kNoError) RaiseIoFailure(platform_, error);
  // Set only once the open has succeeded, so that the destructor does not close a handle that was
  // not obtained.
  mode_ = Mode::kInput;
  buffer_.resize(read_block_size_ + kReadSlack);
  position_ = 0;
  filled_ = 0;
  file_ended_ = false;
  line_ = 1;
  ++blocks_fetched_;  // the old file's bytes are no block of this one
}

void TextFile::Create(const std::string& path) {
  if (mode_ != Mode::kClosed) RaiseIoFailure(platform_, kErrorFileNotOpen);
  const IoError error = platform_.CreateForWriting(path, &file_);
  if (error != kNoError) RaiseIoFailure(platform_, error);
  mode_ = Mode::kOutput;
  buffer_.resize(kWriteBlockSize);
  filled_ = 0;
}

void TextFile::RequireInput() {
  if (mode_ == Mode::kInput) return;
  RaiseIoFailure(platform_, mode_ == Mode::kClosed ? kErrorFileNotOpen
                                                   : kErrorFileNotOpenForInput);
}

void TextFile::RequireOutput() {
  if (mode_ == Mode::kOutput) return;
  RaiseIoFailure(platform_, mode_ == Mode::kClosed
                                ? kErrorFileNotOpen
                                : kErrorFileNotOpenForOutput);
}

// Overwrites buffer_, so it is called only when all of it is consumed, and pointers into the old
// block are void afterwards. A short block does not end the file; only an empty one does.
bool TextFile::FetchBlock() {
  if (file_ended_) return false;
  std::size_t count = 0;
  const IoError error =
      platform_.ReadBlock(file_, buffer_.data(), read_block_size_, &count);
  if (error != kNoError) RaiseIoFailure(platform_, error);
  position_ = 0;
  filled_ = count;
  ++blocks_fetched_;
  if (count == 0) file_ended_ = true;
  return count != 0;
}

// The end-of-file character is reported but not passed, so asking again gives the same answer.
inline int TextFile::Peek() {
  if (position_ == filled_ && !FetchBlock()) return kEndOfData;
  const auto byte = static_cast<unsigned char>(buffer_[position_]);
  return byte == kEndOfFileCharacter ? kEndOfData : byte;
}

// `out` needs room for `limit` bytes and gets no terminating null. Text beyond the limit stays
// unread for FinishLine to pass and count.
std::size_t TextFile::ReadStringField(std::size_t limit, char* out) {
  RequireInput();
  std::size_t taken = 0;
  while (taken < limit) {
    if (position_ == filled_ && !FetchBlock()) break;
    const char* start = buffer_.data() + position_;
    std::size_t available = filled_ - position_;
    if (available > limit - taken) available = limit - taken;
    std::size_t run = 0;
    while (run < available &&
           !StopsStringField(static_cast<unsigned char>(start[run]))) {
      ++run;
    }
    std::memcpy(out + taken, start, run);
    taken += run;
    position_ += run;
    if (run < available) break;  // a line end or the end-of-file character
  }
  return taken;
}

std::uint32_t TextFile::ReadNumberField(bool* found) {
  RequireInput();
  int next = Peek();
  // A number line usually starts with its word.
  if (next != kEndOfData && !IsWordCharacter(next)) next = PassBlanks(next);
  if (found != nullptr) *found = next != kEndOfData;
  if (next == kEndOfData) return 0;
  // A word that ends inside the buffer is converted where it lies.
  const char* start = buffer_.data() + position_;
  const std::size_t available = filled_ - position_;
  std::string_view word(start, WordLength(start, available));
  char copy[kMaxWordLength];
  // A word that reaches the end of the buffer may go on in the next block, unless it already has
  // the full length; the fetch would overwrite its start, hence the copy.
  if (word.size() < available || word.size() == kMaxWordLength) {
    position_ += word.size();
  } else {
    std::size_t length = 0;
    while (length < kMaxWordLength && next != kEndOfData &&
           IsWordCharacter(next)) {
      copy[length++] = static_cast<char>(next);
      ++position_;
      next = Peek();
    }
    word = std::string_view(copy, length);
  }
  std::uint32_t value = 0;
  if (!ParseNumberWord(word, &value)) StopAtBadNumber(word);
  return value;
}

// Counts CR LF as one line end: CR LF LF adds 2 to line_, one for the CR and one for the second
// LF.
int TextFile::PassBlanks(int next) {
  bool after_carriage_return = false;
  while (next != kEndOfData && !IsWordCharacter(next)) {
    if (next == kCarriageReturn ||
        (next == kLineFeed && !after_carriage_return)) {
      ++line_;
    }
    after_carriage_return = next == kCarriageReturn;
    ++position_;
    next = Peek();
  }
  return next;
}

void TextFile::StopAtBadNumber(std::string_view word) {
  IoFailure failure;
  failure.reason = StopReason::kBadNumber;
  failure.number = kErrorInvalidInput;
  failure.line = line_;
  failure.word = std::string(word);
  RaiseStop(platform_, std::move(failure));
}

std::size_t TextFile::FinishLine() {
  RequireInput();
  std::size_t passed = 0;
  for (;;) {
    // Pass over the rest of the line within the buffer at once.
    while (position_ < filled_ &&
           !StopsStringField(static_cast<unsigned char>(buffer_[position_]))) {
      ++position_;
      ++passed;
    }
    const int next = Peek();
    if (next == kEndOfData) return passed;
    // A block fetched in the middle of the line: go on passing it.
    if (next != kLineFeed && next != kCarriageReturn) continue;
    ++position_;
    ++line_;
    // Peek may fetch here, so a CR LF pair split between two blocks still ends just one line.
    if (next == kCarriageReturn && Peek() == kLineFeed) ++position_;
    return passed;
  }
}

// `next` must point into the current block, and the caller counts the line ends it has passed
// itself.
void TextFile::PassTo(const char* next, LineNumber line_ends) {
  position_ = static_cast<std::size_t>(next - buffer_.data());
  line_ += line_ends;
}

bool TextFile::AtEndOfFile() {
  RequireInput();
  return Peek() == kEndOfData;
}

std::uint64_t TextFile::CountBytesAfterData() {
  RequireInput();
  // With position_ at filled_ the file ran out without an end-of-file character, so nothing lies
  // behind the data.
  if (Peek() != kEndOfData || position_ == filled_) return 0;
  // With 100 bytes filled and the character at position 40, 59 bytes follow it in this block.
  std::uint64_t count = filled_ - position_ - 1;  // not the character itself
  while (!file_ended_) {
    std::size_t got = 0;
    if (platform_.ReadBlock(file_, buffer_.data(), read_block_size_, &got) !=
            kNoError ||
        got == 0) {
      break;
    }
    count += got;
  }
  // The data stays ended.
  file_ended_ = true;
  position_ = filled_ = 0;
  return count;
}

void TextFile::HandOver(const char* bytes, std::size_t count) {
  std::size_t written = 0;
  const IoError error = platform_.WriteBlock(file_, bytes, count, &written);
  // A short write counts as a failure too, and both are reported as a full disk.
  if (error != kNoError || written != count) {
    RaiseIoFailure(platform_, kErrorDiskFull);
  }
  filled_ = 0;
}

// The area only grows, and growing may move it, so a pointer from an earlier call holds only until
// a larger capacity is asked for.
char* TextFile::StagingArea(std::size_t capacity) {
  if (staging_.size() < capacity) staging_.resize(capacity);
  return staging_.data();
}

void TextFile::WriteStaged(std::size_t count) {
  // Nothing to write is no write: it asks nothing of the file.
  if (count == 0) return;
  RequireOutput();
  const char* bytes = staging_.data();
  // Only what tops up the waiting block and what is left behind the last
  // whole block go through the buffer; the whole blocks between are handed
  // over from the staging area, each once a further byte follows it.
  std::size_t room = kWriteBlockSize - filled_;
  if (room == 0) {
    HandOver(buffer_.data(), kWriteBlockSize);
    room = kWriteBlockSize;
  }
  // An exactly filled block stays waiting until more bytes come or Close writes it.
  if (count <= room) {
    std::memcpy(buffer_.data() + filled_, bytes, count);
    filled_ += count;
    return;
  }
  std::memcpy(buffer_.data() + filled_, bytes, room);
  HandOver(buffer_.data(), kWriteBlockSize);
  bytes += room;
  count -= room;
  // With 256-byte blocks, 200 bytes waiting and 600 staged, 56 top up the first block, two whole
  // blocks go out here, and 32 bytes are left to wait.
  for (; count > kWriteBlockSize; count -= kWriteBlockSize) {
    HandOver(bytes, kWriteBlockSize);
    bytes += kWriteBlockSize;
  }
  std::memcpy(buffer_.data(), bytes, count);
  filled_ = count;
}

void TextFile::Close(FileDurability durability) {
  if (mode_ == Mode::kClosed) RaiseIoFailure(platform_, kErrorFileNotOpen);
  if (mode_ == Mode::kOutput) {
    // The last, possibly partial block has to go out before the flush. If either step raises,
    // mode_ is still kOutput and the destructor closes the handle.
    if (filled_ != 0) HandOver(buffer_.data(), filled_);
    const IoError error = platform_.FlushFile(file_, durability);
    if (error != kNoError) RaiseIoFailure(platform_, error);
  }
  platform_.CloseFile(file_);
  mode_ = Mode::kClosed;
  position_ = 0;
  filled_ = 0;
}

}  // namespace menuconvert
