// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/tlv.hpp"

#include "diagnostic_capture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tarsel::internal::tlv_get_value;

namespace {

// Drives tlv_get_value, which looks up a three-character tag in a text of fields, each made of
// tag, three-digit length and value, and copies the value into the caller's buffer. Two tables
// hold the cases: one for texts and tags, one for unusable arguments. Each row gets a fresh
// canary-filled output_buffer and a diagnostic_capture made before the call, so return code, bytes
// written and lines logged can be compared afterwards.
constexpr char canary = '#';
constexpr std::size_t guard = 8;

// The caller's buffer of `size` bytes followed by a guard, all filled with a
// canary so that writes outside the buffer, and a buffer left untouched, show.
struct output_buffer {
  // A negative size is clamped before it is added to the guard; cast directly, -5 would become a
  // huge count. So size keeps -5 for the call while bytes holds just the 8 guard bytes. The
  // parentheses matter: braces would make a list of two characters.
  explicit output_buffer(int buffer_size)
      : size{buffer_size},
        bytes(static_cast<std::size_t>(buffer_size > 0 ? buffer_size : 0) + guard, canary) {}

  char* data() { return bytes.data(); }
  std::size_t usable() const { return bytes.size() - guard; }
  // Stops at the first NUL, so it needs a call that has terminated its output; a buffer still full
  // of canaries holds none.
  std::string text() const { return std::string{bytes.data()}; }

  // Covers the guard as well, so it needs no separate guard_intact check and still has bytes to
  // test when the size is 0 or less.
  bool untouched() const {
    for (const char byte : bytes)
      if (byte != canary) return false;
    return true;
  }
  bool guard_intact() const {
    for (std::size_t i = usable(); i < bytes.size(); ++i)
      if (bytes[i] != canary) return false;
    return true;
  }
  // Everything behind the value is NUL, up to the end of the buffer.
  bool cleared_behind_value() const {
    // Starts at the value's own terminator: with "hi" in 64 bytes it tests indexes 2 to 63.
    for (std::size_t i = std::strlen(bytes.data()); i < usable(); ++i)
      if (bytes[i] != '\0') return false;
    return true;
  }

  int size;
  std::vector<char> bytes;
};

struct reader_case {
  const char* text;
  const char* tag;
  int size;
  // 0 when the tag is found, 1 when the text ends without it, -1 when the tag or a field that has
  // to be read is malformed.
  int result;
  const char* output;  // nullptr: the buffer is left untouched
  const char* log;     // nullptr: nothing is logged
};

// Size 3 turns "xyz" into "xy" because one byte is kept for the NUL. A header cut short, as in
// "ABC00", counts as the end of the text, not as an error. "LED0011L00009TYP003abc" splits into
// LED/001/"1" and L00/009/"TYP003abc", so TYP lies inside a value and is not found.
const reader_case reader_cases[] = {
    {"ABC003xyzDEF002hi", "DEF", 64, 0, "hi", nullptr},
    {"ABC003xyzDEF002hi", "ABC", 64, 0, "xyz", nullptr},
    {"ABC003xyzDEF002hi", "GHI", 64, 1, "", nullptr},
    {"ABC003xyzDEF002hi", "AB", 64, -1, nullptr, "Invalid tag name (AB)"},
    {"ABC003xyzDEF002hi", "", 64, -1, nullptr, "Invalid tag name ()"},
    {"ABC003xyzDEF002hi", "ABCD", 64, -1, nullptr, "Invalid tag name (ABCD)"},
    {"ABC003xyz", "ABC", 3, 0, "xy", nullptr},
    {"ABC003xyz", "ABC", 1, 0, "", nullptr},
    {"ABC000", "ABC", 64, 0, "", nullptr},
    {"ABC00", "ABC", 64, 1, "", nullptr},
    {"", "ABC", 64, 1, "", nullptr},
    {"ABC+03xyz", "ABC", 64, -1, "", "Data length must be a numeric string (ABC, +03)"},
    {"ABC 03xyz", "ABC", 64, -1, "", "Data length must be a numeric string (ABC,  03)"},
    {"ABC00xxyz", "ABC", 64, -1, "", "Data length must be a numeric string (ABC, 00x)"},
    {"ABC009xyz", "ABC", 64, -1, "", "Malformed TLV data length for tag ABC"},
    {"ABC004xyz", "ABC", 64, -1, "", "Malformed TLV data length for tag ABC"},
    {"ABC003xyzDE", "DEF", 64, 1, "", nullptr},
    {"ABC003xyzDEF00", "DEF", 64, 1, "", nullptr},
    {"ABC003xyzDEF009hi", "ABC", 64, 0, "xyz", nullptr},
    {"ABC003xyzDEF009hi", "GHI", 64, -1, "", "Malformed TLV data length for tag DEF"},
    {"ABC003xyzDEF009hi", "DEF", 64, -1, "", "Malformed TLV data length for tag DEF"},
    {"abc003xyz", "ABC", 64, 1, "", nullptr},
    {"ABC003xyzABC002hi", "ABC", 64, 0, "xyz", nullptr},
    {"LED0011L00009TYP003abc", "L00", 128, 0, "TYP003abc", nullptr},
    {"LED0011L00009TYP003abc", "LED", 128, 0, "1", nullptr},
    {"LED0011L00009TYP003abc", "TYP", 64, 1, "", nullptr},
    // Leading zeros are decimal, not octal.
    {"ABC010abcdefghij", "ABC", 64, 0, "abcdefghij", nullptr},
    {"ABC008abcdefgh", "ABC", 64, 0, "abcdefgh", nullptr},
    // A defect behind the wanted field is never looked at.
    {"ABC003xyzDEF+9xhi", "ABC", 64, 0, "xyz", nullptr},
    // A value that is valid UTF-8 keeps whole characters when it is cut;
    // other bytes are cut where the buffer ends.
    {"ABC004\xc3\xa9\xc3\xa9", "ABC", 4, 0, "\xc3\xa9", nullptr},
    {"ABC004\xc3\xa9\xc3\xa9", "ABC", 5, 0, "\xc3\xa9\xc3\xa9", nullptr},
    {"ABC006\xe2\x82\xac\xe2\x82\xac", "ABC", 6, 0, "\xe2\x82\xac", nullptr},
    {"ABC004\xf0\x9f\x92\xa1", "ABC", 4, 0, "", nullptr},
    {"ABC003a\xc3\xa9", "ABC", 3, 0, "a", nullptr},
    {"ABC004\xff\xc3\xa9x", "ABC", 3, 0, "\xff\xc3", nullptr},
    {"ABC003\xc3\xa9\xc3", "ABC", 2, 0, "\xc3", nullptr},
    // Tag characters read from the text are not tested.
    {"+-\t002hi", "+-\t", 64, 0, "hi", nullptr},
};

TEST(TlvGetValue, FollowsTheTableOfCases) {
  for (const reader_case& row : reader_cases) {
    SCOPED_TRACE(std::string{"text \""} + row.text + "\", tag \"" + row.tag + "\", size " +
                 std::to_string(row.size));
    diagnostic_capture diagnostics;
    output_buffer output{row.size};

    EXPECT_EQ(tlv_get_value(row.text, row.tag, output.data(), row.size), row.result);

    if (row.output == nullptr) {
      EXPECT_TRUE(output.untouched());
    } else {
      EXPECT_EQ(output.text(), row.output);
      EXPECT_TRUE(output.cleared_behind_value());
      EXPECT_TRUE(output.guard_intact());
    }
    // An empty list for a null log makes the comparison fail on unexpected messages too, and a row
    // with a log demands exactly that one line.
    const std::vector<std::string> expected_log =
        row.log ? std::vector<std::string>{row.log} : std::vector<std::string>{};
    EXPECT_EQ(diagnostics.lines(), expected_log);
  }
}

TEST(TlvGetValue, LongestValueIsReadWhole) {
  // 999 is the largest length three digits can express; with the NUL it fills the 1000 bytes
  // exactly. The ABC field in front has to be skipped first.
  const std::string value(999, 'v');
  const std::string text = "ABC003xyzLNG999" + value;
  output_buffer output{1000};
  EXPECT_EQ(tlv_get_value(text.c_str(), "LNG", output.data(), output.size), 0);
  EXPECT_EQ(output.text(), value);
  EXPECT_TRUE(output.guard_intact());
}

struct argument_case {
  const char* name;
  const char* text;
  const char* tag;
  bool with_buffer;
  int size;
  // True just for the null text with a usable buffer, tag and size; a null tag leaves the buffer
  // alone, as a tag of the wrong length does in the table above.
  bool buffer_emptied;  // else untouched
};

const argument_case argument_cases[] = {
    {"NULL text", nullptr, "ABC", true, 16, true},
    {"NULL tag", "ABC003xyz", nullptr, true, 16, false},
    {"NULL output", "ABC003xyz", "ABC", false, 16, false},
    {"size 0", "ABC003xyz", "ABC", true, 0, false},
    {"negative size", "ABC003xyz", "ABC", true, -5, false},
    {"NULL text and size 0", nullptr, "ABC", true, 0, false},
};

TEST(TlvGetValue, RefusesUnusableArgumentsWithoutWritingOutsideTheBuffer) {
  for (const argument_case& row : argument_cases) {
    SCOPED_TRACE(row.name);
    diagnostic_capture diagnostics;
    output_buffer output{row.size};
    // The buffer object exists even when null is passed, so the checks below run the same way for
    // every row.
    char* buffer = row.with_buffer ? output.data() : nullptr;

    EXPECT_EQ(tlv_get_value(row.text, row.tag, buffer, row.size), -1);

    if (row.buffer_emptied) {
      EXPECT_EQ(output.text(), "");
      EXPECT_TRUE(output.cleared_behind_value());
      EXPECT_TRUE(output.guard_intact());
    } else {
      EXPECT_TRUE(output.untouched());
    }
    EXPECT_TRUE(diagnostics.lines().empty());
  }
}

}  // namespace
