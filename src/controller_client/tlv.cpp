#include "controller_client/tlv.hpp"

#include "common/diagnostic.hpp"

#include <cstddef>
#include <cstring>

namespace tarsel::internal {
namespace {

constexpr std::size_t tag_size = 3;
constexpr std::size_t length_size = 3;
constexpr std::size_t header_size = tag_size + length_size;

// Three characters and a terminator, so that the field's tag and length can
// be shown in a log line.
struct header_text {
  char chars[tag_size + 1] = {};
};

header_text take(const char* from) {
  header_text taken;
  std::memcpy(taken.chars, from, tag_size);
  return taken;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal by construction: leading zeros never make it octal.
std::size_t decimal_length(const header_text& digits) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < length_size; ++i) {
    length = length * 10 + static_cast<std::size_t>(digits.chars[i] - '0');
  }
  return length;
}

bool all_digits(const header_text& digits) {
  for (std::size_t i = 0; i < length_size; ++i) {
    if (!is_digit(digits.chars[i])) return false;
  }
  return true;
}

int find_field(const char* text, const char* tag, char* output, int size) {
  const std::size_t text_length = std::strlen(text);
  std::memset(output, 0, static_cast<std::size_t>(size));
  std::size_t position = 0;
  while (text_length - position >= header_size) {
    const header_text field_tag = take(text + position);
    const header_text length_chars = take(text + position + tag_size);
    if (!all_digits(length_chars)) {
      TARSEL_DIAGNOSTIC("Data length must be a numeric string (%s, %s)", field_tag.chars,
                        length_chars.chars);
      return -1;
    }
    const std::size_t value_length = decimal_length(length_chars);
    const std::size_t field_end = position + header_size + value_length;
    if (field_end > text_length) {
      TARSEL_DIAGNOSTIC("Malformed TLV data length for tag %s", field_tag.chars);
      return -1;
    }
    if (std::memcmp(field_tag.chars, tag, tag_size) == 0) {
      const std::size_t room = static_cast<std::size_t>(size) - 1;
      std::memcpy(output, text + position + header_size, value_length < room ? value_length : room);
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
