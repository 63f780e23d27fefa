// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Reader of the controller's tagged text: a flat run of fields, each a
// three-character tag, three decimal digits of length and that many
// characters of value. A value may itself be a tagged text; the reader looks
// at one level only.
#pragma once

namespace tarsel::internal {

// Copies the value of the first field tagged `tag` on the top level of `text`
// into `output`, at most size - 1 bytes and always NUL-terminated; a longer
// value that is valid UTF-8 is cut on a character boundary.
// Returns 0 when found, 1 when no field carries the tag (output empty), -1
// when a field up to the wanted one is malformed (output empty) or the tag is
// not three characters long (output untouched). A NULL text, tag or output,
// or a size below 1, also gives -1; only a NULL text with a usable buffer
// empties the buffer, the others write nothing.
int tlv_get_value(const char* text, const char* tag, char* output, int size);

}  // namespace tarsel::internal
