// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Input: "<buffer size>\n<wanted tag>\n<text>". A missing line passes NULL for
// the tag or the text. Every string and the output buffer get heap blocks of
// exactly their size, so that AddressSanitizer sees any access beyond them.
#include "controller_client/tlv.hpp"

#include "fuzz_support.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr char canary = '#';
constexpr long largest_size = 2048;

std::unique_ptr<char[]> exact_copy(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// The next line of `input`, or nothing when no newline is left.
bool next_line(std::string_view& input, std::string_view& line) {
  const std::size_t end = input.find('\n');
  if (end == std::string_view::npos) return false;
  line = input.substr(0, end);
  input.remove_prefix(end + 1);
  return true;
}

int buffer_size(std::string_view line) {
  const std::string digits{line};
  return static_cast<int>(std::clamp(std::strtol(digits.c_str(), nullptr, 10), -2L, largest_size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_diagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  std::string_view input{reinterpret_cast<const char*>(data), length};
  std::string_view size_line = input;
  std::string_view tag_line;
  std::unique_ptr<char[]> tag;
  std::unique_ptr<char[]> text;
  if (next_line(input, size_line)) {
    if (next_line(input, tag_line)) {
      tag = exact_copy(tag_line);
      text = exact_copy(input);
    } else {
      tag = exact_copy(input);
    }
  }
  const int size = buffer_size(size_line);
  const std::size_t bytes = static_cast<std::size_t>(std::max(size, 0));
  auto output = std::make_unique<char[]>(bytes);
  std::memset(output.get(), canary, bytes);

  const int result = tarsel::internal::tlv_get_value(text.get(), tag.get(), output.get(), size);

  fuzz::require(result >= -1 && result <= 1, "result is -1, 0 or 1");
  const bool usable = tag && std::strlen(tag.get()) == 3 && size >= 1;
  if (!usable) {
    fuzz::require(result == -1, "unusable arguments give -1");
    for (std::size_t i = 0; i < bytes; ++i) fuzz::require(output[i] == canary, "buffer untouched");
    return 0;
  }
  fuzz::require(std::memchr(output.get(), '\0', bytes) != nullptr, "output NUL-terminated");
  if (result != 0) {
    fuzz::require(output[0] == '\0', "output empty unless found");
  } else {
    fuzz::require(std::strstr(text.get(), output.get()) != nullptr, "value comes from the text");
  }
  return 0;
}
