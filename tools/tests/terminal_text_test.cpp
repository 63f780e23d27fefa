// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What reaches the terminal of a text a service sent.
#include "common/terminal_text.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace tarselctl {
namespace {

TEST(Printable, EscapesControlsAndBytesThatAreNotUtf8) {
  struct row {
    std::string text;
    std::string shown;
  };
  const row cases[] = {
      {"IR", "IR"},
      {"wei\xc3\x9f 50\xe2\x80\xaf%", "wei\xc3\x9f 50\xe2\x80\xaf%"},  // UTF-8 stays
      {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},       // C0
      {"a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd"},
      {std::string{"nul\0end", 7}, "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\xc2\\x9b2J"},      // C1, both bytes
      {"cut\xc3", "cut\\xc3"},  // sequence cut short
      {"\xff\xfe"
       "bad",
       "\\xff\\xfebad"},                    // never UTF-8
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong '/'
      {"back\\x1b", "back\\\\x1b"},         // the service's own backslash is not an escape
  };
  for (const row& c : cases) {
    const std::string shown = printable(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
  }
}

// The JSON writer leaves DEL and the C1 controls raw; the document stays
// valid and its text the same.
TEST(Printable, JsonGetsTheRemainingControlsEscaped) {
  const nlohmann::json document = {{"type",
                                    "a\x7f"
                                    "b\xc2\x9b"
                                    "c\xc3\xa9\x1b"}};
  const std::string escaped = escape_remaining_controls(document.dump());
  EXPECT_EQ(escaped, "{\"type\":\"a\\u007fb\\u009bc\xc3\xa9\\u001b\"}");
  EXPECT_EQ(nlohmann::json::parse(escaped), document);
}

TEST(Printable, WidthCountsCharactersNotBytes) {
  EXPECT_EQ(display_width(printable("wei\xc3\x9f")), 4u);
  EXPECT_EQ(display_width(printable("\x1b")), 4u);
}

}  // namespace
}  // namespace tarselctl
