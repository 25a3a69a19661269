/*
 * Builds JSON as text. JsonString turns raw bytes into a quoted string, and JsonList puts a
 * separator between values that must already be JSON.
 */
#include "check/json_writer.h"

#include <cstdio>

#include "check/utf8_sequence.h"

namespace menuconvert {
namespace {

// The buffer fits a backslash, u, four hex digits and the terminator, so code must not exceed
// 0xFFFF.
void AppendUnicodeEscape(std::string& out, unsigned code) {
  char escape[7];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = Utf8SequenceLength(bytes);
    if (length == 0) {
      AppendUnicodeEscape(out, 0xDC00u + byte);
      bytes.remove_prefix(1);
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendUnicodeEscape(out, byte);
    } else {
      out.append(bytes.data(), length);
    }
    bytes.remove_prefix(length);
  }
  return out + "\"";
}

void JsonList::Separate() {
  // A length of 1 is the opening bracket alone.
  if (text_.size() > 1) text_ += ", ";
}

JsonList& JsonList::Member(std::string_view name, const std::string& value) {
  Separate();
  text_ += JsonString(name);
  text_ += ": ";
  text_ += value;
  return *this;
}

JsonList& JsonList::Element(const std::string& value) {
  Separate();
  text_ += value;
  return *this;
}

std::string JsonList::Close(char close) { return text_ + close; }

}  // namespace menuconvert
