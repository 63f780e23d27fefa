// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// oom_probe SHAPE N: makes one asynchronous call of SHAPE on the system bus
// with the Nth allocation of operator new inside its _async failing, and
// waits for the callback. Exit status: 0 when the callback came once after a
// failed allocation, 4 when _async made fewer than N allocations (and the
// callback came once), 3 when no callback came within 20 s, 5 when it came
// twice; the library ends the process itself when it cannot start the call.
// It prints how many allocations _async made.
#include "tarsel.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Counted only on the thread that calls _async, while it is inside it: the
// library's own threads and GLib's allocate with malloc or on their own time.
thread_local bool counting = false;
thread_local long allocations = 0;
long failing_allocation = 0;

void* allocate(std::size_t size) {
  if (counting && ++allocations == failing_allocation) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
  void* block = allocate(size);
  if (block == nullptr) throw std::bad_alloc{};
  return block;
}

int callbacks = 0;

void count_callback(GObject*, GAsyncResult*, gpointer) {
  ++callbacks;
}

bool start(const std::string& shape) {
  const int intensities[] = {1, 2, 3};
  if (shape == "getter")
    ts_get_intensity_async("led1", nullptr, count_callback, nullptr);
  else if (shape == "setter")
    ts_set_intensity_async("led1", 5, nullptr, count_callback, nullptr);
  else if (shape == "logic-command")
    ts_activate_light_async("led1", TRUE, nullptr, count_callback, nullptr);
  else if (shape == "one-led")
    ts_get_individual_led_intensity_async("led1", 0, TARSEL_INTENSITY_MANUAL, nullptr,
                                          count_callback, nullptr);
  else if (shape == "led-array-setter")
    ts_set_individual_led_intensities_async("led1", intensities, 3, TARSEL_INTENSITY_MANUAL,
                                            nullptr, count_callback, nullptr);
  else if (shape == "light-count")
    ts_get_number_of_lights_async(nullptr, count_callback, nullptr);
  else if (shape == "capability-probe")
    ts_get_service_capability_async(nullptr, count_callback, nullptr);
  else
    return false;
  return true;
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SHAPE N\n", argv[0]);
    return 2;
  }
  // The library's abort leaves no core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  failing_allocation = std::atol(argv[2]);
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);

  const std::string shape = argv[1];
  counting = true;
  const bool known = start(shape);
  counting = false;
  if (!known) {
    std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
    return 2;
  }
  std::printf("allocations %ld\n", allocations);
  std::fflush(stdout);

  const gint64 give_up = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
  while (callbacks == 0 && g_get_monotonic_time() < give_up) {
    g_main_context_iteration(context, FALSE);
    g_usleep(1000);
  }
  // A second callback would come with what is pending.
  while (g_main_context_iteration(context, FALSE)) {
  }
  if (callbacks == 0) return 3;
  if (callbacks > 1) return 5;
  return allocations < failing_allocation ? 4 : 0;
}
