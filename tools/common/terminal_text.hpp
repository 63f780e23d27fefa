// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Text from a service on its way to a terminal: a value must show as what it
// is, never act on the terminal (retitle it, clear it) or break a table.
#pragma once

#include <string>
#include <string_view>

namespace tarselctl {

// The text with every control character (C0, DEL, C1) and every byte that is
// not valid UTF-8 written as \xNN, one escape per byte, and a backslash as
// \\, so that an escape in the output is never the service's own text. The
// result is valid UTF-8 and holds no control characters.
std::string printable(std::string_view text);

// A JSON document whose writer escaped the C0 controls only, with DEL and the
// C1 controls (U+0080 to U+009F, which some terminals obey) escaped as
// \u00NN too. Outside its strings a document holds neither, so each one
// found is inside a string and the document stays valid, its text unchanged.
std::string escape_remaining_controls(std::string_view dumped);

// How many character cells the printable text takes (one per character).
std::size_t display_width(std::string_view printable_text);

}  // namespace tarselctl
