// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/tlv.hpp"

#include "common/diagnostic.hpp"

#include <cstddef>
#include <cstring>
#include <optional>

namespace tarsel::internal {
namespace {

constexpr std::size_t tag_size = 3;
constexpr std::size_t length_size = 3;
constexpr std::size_t header_size = tag_size + length_size;

// Three characters of a field's header and a terminator, for a log line.
// Only the log lines copy them: the walk reads the header where it stands,
// since building such a string for every field costs more than the walk.
struct header_text {
  char chars[tag_size + 1] = {};
};

header_text printable(const char* from) {
  header_text taken;
  std::memcpy(taken.chars, from, tag_size);
  return taken;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The three length characters read as a decimal number (leading zeros never
// make it octal), or nothing when one of them is not a digit.
std::optional<std::size_t> decimal_length(const char* digits) {
  static_assert(length_size == 3);
  if (!is_digit(digits[0]) || !is_digit(digits[1]) || !is_digit(digits[2])) return std::nullopt;
  return static_cast<std::size_t>((digits[0] - '0') * 100 + (digits[1] - '0') * 10 +
                                  (digits[2] - '0'));
}

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// How many bytes of a value fit in `room`: all of them, or as many as fit. A
// value that is valid UTF-8 is cut back to the start of the character the cut
// would split, so that text, JSON and binding code get valid UTF-8 still;
// other bytes are cut where the room ends.
std::size_t bytes_to_copy(const char* value, std::size_t length, std::size_t room) {
  if (length <= room) return length;
  if (!g_utf8_validate_len(value, length, nullptr)) return room;
  std::size_t cut = room;
  while (cut > 0 && is_continuation_byte(value[cut])) --cut;
  return cut;
}

int find_field(const char* text, const char* tag, char* output, int size) {
  const std::size_t text_length = std::strlen(text);
  std::memset(output, 0, static_cast<std::size_t>(size));
  std::size_t position = 0;
  while (text_length - position >= header_size) {
    const char* field = text + position;
    const char* length_chars = field + tag_size;
    const std::optional<std::size_t> value_length = decimal_length(length_chars);
    if (!value_length) {
      TARSEL_DIAGNOSTIC("Data length must be a numeric string (%s, %s)", printable(field).chars,
                        printable(length_chars).chars);
      return -1;
    }
    const std::size_t field_end = position + header_size + *value_length;
    if (field_end > text_length) {
      TARSEL_DIAGNOSTIC("Malformed TLV data length for tag %s", printable(field).chars);
      return -1;
    }
    if (std::memcmp(field, tag, tag_size) == 0) {
      const char* value = field + header_size;
      const std::size_t room = static_cast<std::size_t>(size) - 1;
      std::memcpy(output, value, bytes_to_copy(value, *value_length, room));
      return 0;
    }
    position = field_end;
  }
  return 1;
}

}  // namespace

int tlv_get_value(const char* text, const char* tag, char* output, int size) {
  if (tag == nullptr) return -1;
  if (std::strlen(tag) != tag_size) {
    TARSEL_DIAGNOSTIC("Invalid tag name (%s)", tag);
    return -1;
  }
  if (output == nullptr || size < 1) return -1;
  if (text == nullptr) {
    std::memset(output, 0, static_cast<std::size_t>(size));
    return -1;
  }
  return find_field(text, tag, output, size);
}

}  // namespace tarsel::internal
