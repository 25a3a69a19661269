/*
 * Builds JSON as plain text: JsonString escapes single strings, JsonList joins finished values,
 * and JsonForTerminal rewrites the result for a console that cannot show all of it.
 */
#include "check/json_writer.h"

#include <algorithm>
#include <cstdio>

#include "app/console.h"
#include "app/utf8_sequence.h"

namespace menuconvert {
namespace {

// The buffer holds exactly six characters and the terminating zero, so the code must not exceed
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

std::string JsonForTerminal(std::string_view json,
                            ConsoleCharacters characters) {
  std::string out;
  while (!json.empty()) {
    // Only a string of the JSON holds anything but ASCII, all of it valid
    // UTF-8, and a control below 32 is escaped there already.
    const auto lead = static_cast<unsigned char>(json[0]);
    // At least 1, so that the loop always moves on.
    const std::size_t length =
        lead < 0x80 ? 1 : std::max<std::size_t>(Utf8SequenceLength(json), 1);
    const bool shown_as_it_is =
        lead < 0x80 || (characters == ConsoleCharacters::kUtf8 &&
                        TerminalControlLength(json, characters) == 0);
    if (shown_as_it_is || length == 1) {
      out.append(json.data(), length);
      json.remove_prefix(length);
      continue;
    }
    // The mask strips the length bits of the lead byte: for E2 82 AC it leaves 2, and the loop
    // makes 0x20AC.
    unsigned code = lead & (0x7Fu >> length);
    for (std::size_t at = 1; at < length; ++at) {
      code = (code << 6) | (static_cast<unsigned char>(json[at]) & 0x3Fu);
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      AppendUnicodeEscape(out, 0xD800u + (code >> 10));
      AppendUnicodeEscape(out, 0xDC00u + (code & 0x3FFu));
    } else {
      AppendUnicodeEscape(out, code);
    }
    json.remove_prefix(length);
  }
  return out;
}

void JsonList::Separate() {
  if (text_.size() > 1) text_ += ", ";
}

// Only the name is escaped; `value` must already be JSON.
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
