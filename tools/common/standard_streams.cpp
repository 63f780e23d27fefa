// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/standard_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarselctl {
namespace {

int first_failure = 0;  // errno of the first write that failed

void note_failure() {
  if (first_failure == 0) first_failure = errno != 0 ? errno : EIO;
}

}  // namespace

void hold_standard_descriptors() {
  const int modes[] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, the lower ones being open.
    const int opened = open("/dev/null", modes[fd]);
    if (opened != fd && opened >= 0) close(opened);
  }
}

void write_standard_output(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
  errno = 0;
  if (std::fflush(stdout) != 0) note_failure();
}

bool standard_output_written(std::string& why) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) note_failure();
  if (first_failure == 0) return true;
  why = std::strerror(first_failure);
  return false;
}

bool standard_output_abandoned() {
  // Asking for no event, only an error comes back: for a pipe, that its
  // reader has gone. A terminal or a file reports none.
  pollfd output = {STDOUT_FILENO, 0, 0};
  if (poll(&output, 1, 0) != 1 || (output.revents & POLLERR) == 0) return false;
  if (first_failure == 0) first_failure = EPIPE;
  return true;
}

bool standard_output_reader_gone() {
  return first_failure == EPIPE;
}

}  // namespace tarselctl
