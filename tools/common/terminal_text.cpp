// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/terminal_text.hpp"

#include <glib.h>

namespace tarselctl {
namespace {

// Rewrites text so that control characters show as visible escapes. printable() decodes raw text
// one character at a time, while escape_remaining_controls() scans finished JSON byte by byte;
// both get their hex digits from append_hex(). display_width() is meant for the output of
// printable(), where an escape counts as the characters it is written with.
bool is_control(gunichar character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

void append_hex(std::string& text, unsigned char value) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  text += hex_digits[value >> 4];
  text += hex_digits[value & 0x0F];
}

void append_escaped(std::string& text, std::string_view bytes) {
  for (const char byte : bytes) {
    text += "\\x";
    append_hex(text, static_cast<unsigned char>(byte));
  }
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const gunichar character =
        g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    // Invalid (-1) or cut short (-2): one byte is shown, the rest looked at anew.
    const bool valid = character < 0x110000;
    // At least 1 in either case, so each round shortens the text and the loop ends.
    const std::size_t length =
        valid ? static_cast<std::size_t>(g_unichar_to_utf8(character, nullptr)) : 1;
    const std::string_view bytes = text.substr(0, length);
    if (!valid || is_control(character)) {
      // A control character is escaped with all its bytes: U+0085 is stored as C2 85 and shows as
      // \xc2\x85.
      append_escaped(shown, bytes);
    } else if (character == '\\') {
      shown += "\\\\";
    } else {
      shown += bytes;
    }
    text.remove_prefix(length);
  }
  return shown;
}

std::string escape_remaining_controls(std::string_view dumped) {
  std::string text;
  text.reserve(dumped.size());
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const auto byte = static_cast<unsigned char>(dumped[i]);
    const auto next = static_cast<unsigned char>(i + 1 < dumped.size() ? dumped[i + 1] : '\0');
    if (byte == 0x7F) {
      text += "\\u00";
      append_hex(text, byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      text += "\\u00";
      append_hex(text, next);
      // Steps over the second byte, which would otherwise be copied as a stray byte and break the
      // UTF-8.
      ++i;
    } else {
      text += dumped[i];
    }
  }
  return text;
}

std::size_t display_width(std::string_view printable_text) {
  return static_cast<std::size_t>(
      g_utf8_strlen(printable_text.data(), static_cast<gssize>(printable_text.size())));
}

}  // namespace tarselctl
