#include "check/json_writer.h"

#include <cstdio>

namespace menuconvert {
namespace {

void AppendUnicodeEscape(std::string& out, unsigned code) {
  char escape[7];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  unsigned code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    const auto next = static_cast<unsigned char>(bytes[at]);
    if ((next & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
      (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return 0;
  }
  return length;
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
