// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The library in a process of its own, for what the test process cannot do
// to itself: fork at a given moment of the library's life, or log every line
// of GLib's own through a handler that calls the library. Its one argument
// names the case; it prints one line per fact the test compares, details on
// standard error, and exits 0 unless it could not run the case.
//
// Light led1 must answer at once, led2 after about a second.
#include "tarsel.h"

#include <gio/gio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// Far below the 25 s a call would wait for a set-up that cannot come.
constexpr auto at_once = 10s;

std::atomic<int> lines_written{0};
std::string last_line;  // of the thread that counts, in the fork cases

void count_line(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  ++lines_written;
  last_line = message;
}

// The -1 default marks a call that never finished, since a finished one overwrites it with what
// the library returned.
struct outcome {
  int result = -1;
  int code = 0;
  bool fast = false;
  std::string context = "";
};

// Gives 0 both for no error and for an error of another domain, so a 0 beside a failed result
// means the failure was not a TARSEL_ERROR.
int code_of(const GError* error) {
  return error != nullptr && error->domain == TARSEL_ERROR ? error->code : 0;
}

// Takes the count read before the call. If several lines came since, only the last one decides the
// kind.
std::string line_kind(int before) {
  if (lines_written == before) return "no-line";
  if (last_line.find("belong to the parent process") != std::string::npos) return "parent-line";
  return "other-line";
}

// The context text brings its own leading space, so a blocking call, which leaves it empty, ends
// its line right after the line kind.
void report(const char* who, const char* form, const outcome& o, const std::string& lines) {
  std::printf("%s %s %d %d %s %s%s\n", who, form, o.result, o.code,
              o.fast ? "at-once" : "after-a-wait", lines.c_str(), o.context.c_str());
}

void blocking_call(const char* who) {
  const int before = lines_written;
  outcome o;
  GError* error = nullptr;
  int value = 0;
  const auto began = steady_clock::now();
  o.result = ts_get_intensity("led1", &value, &error);
  o.fast = steady_clock::now() - began < at_once;
  o.code = code_of(error);
  g_clear_error(&error);
  report(who, "blocking", o, line_kind(before));
}

// Lives on the stack of async_call and is filled by async_done, which sets done last. The defaults
// stay if the callback does not come.
struct async_wait {
  GMainContext* context;
  bool done = false;
  bool in_its_context = false;
  int result = -1;
  int code = 0;
};

void async_done(GObject*, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<async_wait*>(data);
  // The thread default is per thread, so this holds only when the callback runs on the thread
  // where async_call pushed its context.
  wait->in_its_context = g_main_context_get_thread_default() == wait->context;
  GError* error = nullptr;
  int value = 0;
  wait->result = ts_get_intensity_finish(result, &value, &error);
  wait->code = code_of(error);
  g_clear_error(&error);
  wait->done = true;
}

// Runs `context` until `done` holds or `limit` has passed.
template <typename Done>
void run_until(GMainContext* context, Done done, steady_clock::duration limit) {
  // The limit is checked only between rounds: each round dispatches whatever is ready without
  // blocking, then sleeps 1 ms. A condition that is always false therefore runs the context for
  // the whole limit.
  const auto give_up = steady_clock::now() + limit;
  while (!done() && steady_clock::now() < give_up) {
    while (g_main_context_iteration(context, FALSE)) {
    }
    std::this_thread::sleep_for(1ms);
  }
}

void async_call(const char* who) {
  GMainContext* context = g_main_context_new();
  // Pushed before the call starts, because by GLib's convention an asynchronous operation reports
  // to the context that is the thread default at its start.
  g_main_context_push_thread_default(context);
  const int before = lines_written;
  async_wait wait{context};
  const auto began = steady_clock::now();
  ts_get_intensity_async("led1", nullptr, async_done, &wait);
  run_until(
      context, [&] { return wait.done; }, at_once);
  // With no callback the whole of at_once has gone by, so the line reads, for example, "child
  // async -1 0 after-a-wait no-line no-callback".
  outcome o{wait.result, wait.code, steady_clock::now() - began < at_once};
  o.context = !wait.done ? " no-callback" : wait.in_its_context ? " own-context" : " other-context";
  report(who, "async", o, line_kind(before));
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// The parent's calls started before the fork, on a context of their own.
struct parent_calls {
  GMainContext* context = g_main_context_new();
  std::atomic<int> ended{0};
  std::atomic<int> succeeded{0};

  // The context is the thread default only while the calls start. Their callbacks then wait until
  // run_until is given this context, and async_call can push one of its own meanwhile.
  void start(const char* light_id, int count) {
    g_main_context_push_thread_default(context);
    for (int i = 0; i < count; ++i) ts_get_intensity_async(light_id, nullptr, ended_one, this);
    g_main_context_pop_thread_default(context);
  }
  static void ended_one(GObject*, GAsyncResult* result, gpointer data) {
    auto* calls = static_cast<parent_calls*>(data);
    int value = 0;
    // Adds the return value itself, which is 1 for success and 0 for failure. It comes before the
    // count of ended calls, so the sum is complete once that count reaches its target.
    calls->succeeded += ts_get_intensity_finish(result, &value, nullptr);
    ++calls->ended;
  }
};

// Forks; the child runs `child`, the parent waits for it (30 s at most) and
// reports how it ended.
template <typename Child>
void fork_and_wait(Child child) {
  // Text still in the stdout buffer would be copied into the child and printed twice, once by each
  // process.
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    child();
    // _exit does not flush stdio, so the child's lines would be lost without this. It also skips
    // the exit handlers inherited from the parent.
    std::fflush(stdout);
    ::_exit(0);
  }
  // Polls with WNOHANG, since a plain waitpid would block for as long as a hung child lives.
  const auto give_up = steady_clock::now() + 30s;
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && steady_clock::now() < give_up)
    std::this_thread::sleep_for(5ms);
  // Still 0 here means the child outlived the limit. It is killed and then reaped, and its exit
  // status is not reported.
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    std::printf("child hung\n");
  } else {
    // A child ended by a signal has no exit status and is shown as -1.
    std::printf("child exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
}

void child_calls() {
  blocking_call("child");
  async_call("child");
}

int fork_case(const std::string& name) {
  // The library's lines are the only ones of no domain.
  g_log_set_handler(nullptr, G_LOG_LEVEL_MASK, count_line, nullptr);
  if (name == "fork-before-any-call") {
    fork_and_wait(child_calls);
    blocking_call("parent");
  } else if (name == "fork-after-first-async-call") {
    // The context is not run until the child has ended, so at the fork the parent's callback is
    // still undelivered.
    parent_calls first;
    first.start("led1", 1);
    fork_and_wait(child_calls);
    run_until(
        first.context, [&] { return first.ended == 1; }, at_once);
    std::printf("parent first-async %d of 1\n", first.succeeded.load());
  } else if (name == "fork-with-calls-in-flight") {
    parent_calls in_flight;
    in_flight.start("led2", 20);
    // They are sent; led2 answers them about a second later.
    std::this_thread::sleep_for(200ms);
    // The child works on its own copy of the context and counters. It runs them for 1.5 s, which
    // with the 200 ms before the fork goes past the second led2 takes, so a parent's call ending
    // in the child would show in the count.
    fork_and_wait([&] {
      run_until(
          in_flight.context, [] { return false; }, 1500ms);
      std::printf("child parent-calls-ended %d\n", in_flight.ended.load());
      child_calls();
    });
    run_until(
        in_flight.context, [&] { return in_flight.ended == 20; }, at_once);
    std::printf("parent in-flight %d of 20\n", in_flight.succeeded.load());
  } else if (name == "fork-after-failed-set-up") {
    // Nothing here makes the set-up fail; that is up to the surroundings the probe is started in.
    // The parent's call comes first so that the fork finds its outcome already settled.
    blocking_call("parent");
    fork_and_wait(child_calls);
  } else {
    return 2;
  }
  return 0;
}

// ---- A handler that calls the library for every line --------------------

std::string thread_name() {
  // PR_GET_NAME writes at most 16 bytes with the terminator, so the zeroed array always ends in a
  // null.
  char name[17] = {};
  prctl(PR_GET_NAME, name, 0, 0, 0);
  return name;
}

// Lines can arrive on several threads at once: the mutex guards the plain counters, while the
// atomic ones are changed without it.
struct handler_state {
  bool asynchronous = false;
  std::mutex mutex;
  int glib_lines = 0;
  int slow = 0;
  int refused = 0;
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
  std::atomic<int> failed{0};
} handler;

void async_in_handler_done(GObject*, GAsyncResult* result, gpointer) {
  int value = 0;
  if (ts_get_intensity_finish(result, &value, nullptr) != 1) ++handler.failed;
  ++handler.ended;
}

// The library is called before the mutex is taken. A line logged during that call can enter this
// function again, and would block on the mutex if it were already held.
void on_line(const char* domain, const char* message) {
  const std::string thread = thread_name();
  // The prefix also takes in domains such as GLib-GIO and GLib-GObject.
  const bool glib = domain != nullptr && std::strncmp(domain, "GLib", 4) == 0;
  if (handler.asynchronous) {
    // Counted before the call, so a callback that runs at once on another thread cannot make ended
    // exceed started.
    ++handler.started;
    ts_get_intensity_async("led1", nullptr, async_in_handler_done, nullptr);
    const std::lock_guard lock{handler.mutex};
    handler.glib_lines += glib;
    return;
  }
  GError* error = nullptr;
  int value = 0;
  const auto began = steady_clock::now();
  const int result = ts_get_intensity("led1", &value, &error);
  const bool slow = steady_clock::now() - began >= at_once;
  const int code = code_of(error);
  g_clear_error(&error);
  // Written straight to stderr, because a GLib log function would bring the line back to this
  // handler.
  std::fprintf(stderr, "[%s] %s: %s -> %d %d\n", thread.c_str(), domain ? domain : "-", message,
               result, code);
  const std::lock_guard lock{handler.mutex};
  handler.glib_lines += glib;
  handler.slow += slow;
  handler.refused += result == 0 && code == TARSEL_ERROR_PROXY;
}

void any_line(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  on_line(domain, message);
}

// Fields come in no fixed order, so all are looked through. A line without a domain passes null
// on, and one without a message an empty string.
GLogWriterOutput any_structured_line(GLogLevelFlags, const GLogField* fields, gsize count,
                                     gpointer) {
  const char* domain = nullptr;
  const char* message = "";
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
      domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0)
      message = static_cast<const char*>(fields[i].value);
  }
  on_line(domain, message);
  return G_LOG_WRITER_HANDLED;
}

int log_handler_case(bool asynchronous) {
  // Set before the handlers are installed, as on_line reads it without the lock.
  handler.asynchronous = asynchronous;
  // Two hooks are needed: g_log lines go to the default handler, while structured ones go directly
  // to the writer function, which GLib lets a program set only once.
  g_log_set_default_handler(any_line, nullptr);
  g_log_set_writer_func(any_structured_line, nullptr, nullptr);
  GError* error = nullptr;
  int value = 0;
  const int result = ts_get_intensity("led1", &value, &error);
  std::printf("first call %d %d\n", result, code_of(error));
  g_clear_error(&error);
  {
    // Other threads may still be handling lines, so the counters are read under the same lock that
    // guards their changes.
    const std::lock_guard lock{handler.mutex};
    std::printf("lines of GLib's handled: %s\n", handler.glib_lines > 0 ? "some" : "none");
    if (!asynchronous) {
      std::printf("handler calls that waited: %d\n", handler.slow);
      std::printf("handler calls refused with 2: %s\n", handler.refused > 0 ? "some" : "none");
    }
  }
  if (asynchronous) {
    // Null stands for the global default context. The target is not a fixed number, because calls
    // from the handler may log lines that start further calls.
    run_until(
        nullptr, [] { return handler.ended == handler.started; }, at_once);
    std::printf("handler calls that never ended: %d, failed: %d\n", handler.started - handler.ended,
                handler.failed.load());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string name = argv[1];
  if (name == "log-handler-blocking") return log_handler_case(false);
  if (name == "log-handler-async") return log_handler_case(true);
  // Every other name goes to fork_case, whose 2 for an unknown one becomes the exit status.
  return fork_case(name);
}
