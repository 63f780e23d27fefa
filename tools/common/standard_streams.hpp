// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Standard output as a place that can fail: a full disk, a closed descriptor.
#pragma once

#include <string>
#include <string_view>

namespace tarselctl {

// A closed descriptor 0, 1 or 2 gets /dev/null, so that no file or bus
// socket the program opens takes its number and receives what is meant for
// the terminal. Standard output gets it read-only, so that writing to it
// still fails as it would have.
void hold_standard_descriptors();

// Everything the tool prints on standard output goes through here, so that
// the first failure is known with its reason.
void write_standard_output(std::string_view text);

// False, with the reason in why, when anything written to standard output
// did not arrive; flushes it first.
bool standard_output_written(std::string& why);

// True when what failed was a pipe that its reader had closed (`| head`):
// not worth a message, the reader wanted no more.
bool standard_output_reader_gone();

// True, and counted as a failed write, when standard output is a pipe whose
// reader has closed it (or a socket with an error pending): a command that writes seldom learns so
// without waiting for its next line.
bool standard_output_abandoned();

}  // namespace tarselctl
