// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A callback that throws: the exception must not cross into C, and the
// process ends through std::terminate(), as tarsel.hpp says. The terminate
// handler prints what it caught and ends the process with status 0, which
// the test takes together with that line; any other end fails it.
#include "tarsel.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

int main() {
  std::set_terminate([] {
    try {
      throw;
    } catch (const std::exception& e) {
      std::printf("terminated by: %s\n", e.what());
    } catch (...) {
      std::printf("terminated by something else\n");
    }
    std::fflush(stdout);
    std::_Exit(0);
  });
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  // A bad identifier: the outcome comes through the loop without a bus.
  bool delivered = false;
  const tarsel::pending_call call =
      tarsel::light{"ledx"}.intensity_async([&](tarsel::result<int> outcome) {
        delivered = true;
        throw std::runtime_error(outcome ? "no error" : outcome.error().what());
      });
  while (!delivered) g_main_context_iteration(context, TRUE);
  std::printf("the exception came back\n");
  return 1;
}
