// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The context an asynchronous call was made in must outlive the library's
// thread's use of it. That thread hands a finished call back by attaching a
// source to the caller's context and then letting go of the source; a caller
// that gets its callback at once, finishes, lets its context go and ends its
// thread can free the context in between. GLib's g_source_unref reads the
// source's context and only then locks it, so the lock may land in the freed
// context: a write into a block the caller's thread freed, which glibc finds
// when that thread ends ("tcache_thread_shutdown(): unaligned tcache chunk
// detected").
//
// The program puts its own g_source_attach and g_source_unref in front of
// GLib's (the library and GIO call them through the PLT) and holds the
// library's thread in the unref, as a preempted thread would be held, until
// the caller is done. With TARSEL_SHOW_FREED_CONTEXT_WRITE=1 it then lets
// GLib go on with the context it would have read before, which shows the
// write itself: valgrind names it, and natively and under qemu glibc aborts
// as above. With TARSEL_CALLER_CONTEXT_UNWATCHED=1 it holds nothing and only
// makes the call, for a debugger to stand in for the preemption: a
// breakpoint right after GLib's read, taken and passed on every unref
// (x86-64, GLib 2.74),
//   gdb -batch -ex 'break g_main_context_new' -ex run -ex delete -ex 'break
//   *((char*)dlsym(dlopen("libglib-2.0.so.0", 5), "g_source_unref") + 16) if 0'
//   -ex continue -ex 'thread apply all bt' caller_context_test
// ends in the same abort with the library's and GLib's code as they are.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "scripted_device.hpp"
#include "tarsel.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the program's g_source_attach and g_source_unref look for: a source
// that a thread other than the caller's attaches to the watched context.
struct context_watch {
  std::mutex mutex;
  std::condition_variable changed;
  GMainContext* context = nullptr;
  std::thread::id caller;
  bool caller_done = false;
  bool context_freed = false;
  GSource* foreign_source = nullptr;
  int foreign_unrefs = 0;
  bool freed_before_foreign_unref = false;
};

context_watch watch;

bool switched_on(const char* variable) {
  const char* wanted = std::getenv(variable);
  return wanted != nullptr && wanted[0] == '1';
}

bool show_the_write() {
  return switched_on("TARSEL_SHOW_FREED_CONTEXT_WRITE");
}

bool unwatched() {
  return switched_on("TARSEL_CALLER_CONTEXT_UNWATCHED");
}

// A source that only tells when its context frees it.
gboolean never_ready(GSource*, gint* timeout) {
  *timeout = -1;
  return FALSE;
}
gboolean keep(GSource*, GSourceFunc, gpointer) {
  return G_SOURCE_CONTINUE;
}
void mark_context_freed(GSource*) {
  const std::lock_guard lock{watch.mutex};
  watch.context_freed = true;
  watch.changed.notify_all();
}
GSourceFuncs sentinel_funcs = {never_ready, nullptr, keep, mark_context_freed, nullptr, nullptr};

void attach_sentinel(GMainContext* context) {
  GSource* sentinel = g_source_new(&sentinel_funcs, sizeof(GSource));
  g_source_attach(sentinel, context);
  g_source_unref(sentinel);  // the context holds it until it is freed itself
}

struct callback_state {
  GAsyncResult* result = nullptr;
};

void keep_result(GObject*, GAsyncResult* result, gpointer data) {
  static_cast<callback_state*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

// One asynchronous call on a thread and a context of its own, as a program
// with a worker thread makes it: the callback, the finish, the context let
// go, the thread ended.
void call_from_a_thread_of_its_own(int* value, int* finished) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  attach_sentinel(context);
  if (!unwatched()) {
    const std::lock_guard lock{watch.mutex};
    watch.context = context;
    watch.caller = std::this_thread::get_id();
  }
  callback_state state;
  ts_get_intensity_async("led1", nullptr, keep_result, &state);
  while (state.result == nullptr) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  *finished = ts_get_intensity_finish(state.result, value, nullptr);
  g_object_unref(state.result);
  g_main_context_unref(context);
  {
    const std::lock_guard lock{watch.mutex};
    watch.caller_done = true;
    watch.changed.notify_all();
  }
  // Only to show the write: the thread ends once it has happened.
  if (show_the_write() || unwatched()) std::this_thread::sleep_for(200ms);
}

TEST(CallerContext, OutlivesTheLibraryThreadsHoldOnASourceAttachedToIt) {
  ASSERT_NE(tarsel::test::test_bus(), nullptr);
  tarsel::test::fake_service services{tarsel::reliability::device_names()};
  tarsel::reliability::script_device(services, 2);
  int value = 0;
  int finished = 0;
  std::thread{call_from_a_thread_of_its_own, &value, &finished}.join();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(value, tarsel::reliability::light_answers{1}.intensity());
  if (unwatched()) GTEST_SKIP() << "nothing held: the call alone, for a debugger";

  std::unique_lock lock{watch.mutex};
  // Bounded only so that a library that never lets go fails instead of
  // hanging; no speed is asserted.
  ASSERT_TRUE(watch.changed.wait_for(lock, 25s, [] { return watch.foreign_unrefs > 0; }))
      << "the library's thread let go of no source of the caller's context";
  EXPECT_FALSE(watch.freed_before_foreign_unref)
      << "the caller's context was freed while the library's thread still held a source "
         "attached to it: GLib's g_source_unref would lock the freed context";
}

}  // namespace

// Sources that another thread attaches to the watched context are noted;
// when that thread lets go of one, it is held there until the caller is done
// with its call and its context.
extern "C" guint g_source_attach(GSource* source, GMainContext* context) {
  static auto* const glib_attach =
      reinterpret_cast<guint (*)(GSource*, GMainContext*)>(dlsym(RTLD_NEXT, "g_source_attach"));
  {
    const std::lock_guard lock{watch.mutex};
    if (context != nullptr && context == watch.context &&
        std::this_thread::get_id() != watch.caller)
      watch.foreign_source = source;
  }
  return glib_attach(source, context);
}

extern "C" void g_source_unref(GSource* source) {
  static auto* const glib_unref =
      reinterpret_cast<void (*)(GSource*)>(dlsym(RTLD_NEXT, "g_source_unref"));
  std::unique_lock lock{watch.mutex};
  if (source != watch.foreign_source || std::this_thread::get_id() == watch.caller) {
    lock.unlock();
    glib_unref(source);
    return;
  }
  watch.changed.wait(lock, [] { return watch.caller_done; });
  watch.foreign_source = nullptr;
  ++watch.foreign_unrefs;
  watch.freed_before_foreign_unref = watch.freed_before_foreign_unref || watch.context_freed;
  watch.changed.notify_all();
  // Freeing the context cleared the field; GLib on a thread that had read it
  // before, as it does first, would go on with the freed context.
  if (watch.context_freed && show_the_write()) source->context = watch.context;
  lock.unlock();
  glib_unref(source);
}
