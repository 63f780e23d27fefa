// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "call_modes.hpp"

#include "baselines.hpp"
#include "common/glib_handles.hpp"
#include "controller_client/inventory_decoder.hpp"
#include "in_flight.hpp"
#include "inventory_text.hpp"
#include "tarsel.hpp"

#include <cstdio>
#include <string>

namespace tarsel::bench {
namespace {

// Makes a given number of calls of one kind and reports failures on standard error. make_calls
// sends the two asynchronous kinds to async_calls and runs the others in a plain loop over
// call_once, which picks the function and drops the value it fetched. The plain loop stops at the
// first failure, while the asynchronous path goes through its calls and then prints how many
// failed.
bool decode_once(GError** error) {
  // Built on the first call only, so later calls pay for the decoding alone.
  static const std::string text = ten_group_inventory();
  TarselLightInfo* infos = nullptr;
  int count = 0;
  if (!internal::decode_light_inventory(text.c_str(), &infos, &count, error)) return false;
  ts_get_light_info_free(infos, count);
  return true;
}

// The throwing form, as a C++ program calls it; a failure goes back as the
// C error so that every kind reports alike.
bool cpp_get_intensity(GError** error) {
  static const tarsel::light led{"led0"};
  try {
    (void)led.intensity();
    return true;
  } catch (const tarsel::error& e) {
    g_set_error_literal(error, e.domain_quark(), e.code().value(), e.what());
    return false;
  }
}

// One tarsel::light::intensity_async after another, each started from the
// callback of the one before, as async_calls does in C; gives the failures.
long cpp_async_calls(long count) {
  const internal::main_context_ptr context{g_main_context_new()};
  g_main_context_push_thread_default(context.get());
  struct chain {
    tarsel::light led;
    long left;
    long failed = 0;
    void start() {
      (void)led.intensity_async([this](tarsel::result<int> outcome) {
        if (!outcome) ++failed;
        if (--left > 0) start();
      });
    }
  } calls{tarsel::light{"led0"}, count};
  if (count > 0) calls.start();
  while (calls.left > 0) g_main_context_iteration(context.get(), TRUE);
  g_main_context_pop_thread_default(context.get());
  return calls.failed;
}

bool call_once(call_kind kind, GDBusConnection* floor_connection, GError** error) {
  int intensity = 0;
  switch (kind) {
    case call_kind::library:
      return ts_get_intensity("led0", &intensity, error) != 0;
    case call_kind::library_cpp:
      return cpp_get_intensity(error);
    case call_kind::floor:
      return floor_get_intensity(floor_connection, &intensity, error);
    case call_kind::baseline_plain:
      return plain_get_intensity(&intensity, error);
    case call_kind::baseline_context:
      return plain_get_intensity_in_private_context(&intensity, error);
    case call_kind::baseline_none:
      return loading_get_intensity_in_private_context(&intensity, error);
    case call_kind::decode:
      return decode_once(error);
    case call_kind::library_async:
    case call_kind::library_cpp_async:
    case call_kind::library_async_batch:
      break;
  }
  return false;
}

}  // namespace

bool make_calls(call_kind kind, long count) {
  if (kind == call_kind::library_async || kind == call_kind::library_async_batch ||
      kind == call_kind::library_cpp_async) {
    const long failed =
        kind == call_kind::library_cpp_async
            ? cpp_async_calls(count)
            : async_calls(count, kind == call_kind::library_async ? 1 : async_batch_size);
    if (failed > 0) std::fprintf(stderr, "%ld of %ld calls failed\n", failed, count);
    return failed == 0;
  }
  const internal::connection_ptr floor_connection =
      kind == call_kind::floor ? hold_system_bus() : nullptr;
  for (long i = 0; i < count; ++i) {
    GError* error = nullptr;
    if (!call_once(kind, floor_connection.get(), &error)) {
      internal::error_ptr owned{error};
      std::fprintf(stderr, "call %ld failed: %s\n", i, owned ? owned->message : "no reason");
      return false;
    }
  }
  return true;
}

}  // namespace tarsel::bench
