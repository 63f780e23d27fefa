// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A callback that throws, an asynchronous call's or a watch's: the exception
// must not cross into C, and the process ends through std::terminate(), as
// tarsel.hpp says. The terminate
// handler prints what it caught and ends the process with status 0, which
// the test takes together with that line; any other end fails it.
#include "tarsel.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

// A bad identifier: the outcome comes through the loop without a bus.
void throw_from_call_callback(GMainContext* context) {
  bool delivered = false;
  const tarsel::pending_call call =
      tarsel::light{"ledx"}.intensity_async([&](tarsel::result<int> outcome) {
        delivered = true;
        throw std::runtime_error(outcome ? "no error" : outcome.error().what());
      });
  while (!delivered) g_main_context_iteration(context, TRUE);
}

// With no bus, the watch's first event says the service is gone.
void throw_from_watch_callback(GMainContext* context) {
  bool delivered = false;
  const tarsel::watch watch{
      tarsel::all_lights, [&](const tarsel::watch_event& event) {
        delivered = true;
        throw std::runtime_error(event.kind == tarsel::watch_event_kind::service_gone
                                     ? "service gone"
                                     : "another event");
      }};
  while (!delivered) g_main_context_iteration(context, TRUE);
}

}  // namespace

// Usage: cpp_callback_throws call|watch
int main(int argc, char** argv) {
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
  if (argc == 2 && std::strcmp(argv[1], "call") == 0) {
    throw_from_call_callback(context);
  } else if (argc == 2 && std::strcmp(argv[1], "watch") == 0) {
    throw_from_watch_callback(context);
  } else {
    std::printf("usage: cpp_callback_throws call|watch\n");
    return 2;
  }
  std::printf("the exception came back\n");
  return 1;
}
