// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The text of the public header, for the tests that hold a table to every
// function it declares. The program defines TARSEL_PUBLIC_HEADER, its path.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tarsel::test {

// The whole header, or "" when it cannot be read.
inline std::string public_header_text() {
  std::ifstream header{TARSEL_PUBLIC_HEADER};
  std::stringstream text;
  text << header.rdbuf();
  return text.str();
}

}  // namespace tarsel::test
