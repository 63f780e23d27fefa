// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/bus_connection.hpp"

#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarsel::internal {

// One connection and the count of the library's calls on it. The counts are
// guarded by the library_bus mutex.
struct connection_generation {
  explicit connection_generation(connection_ptr made) : connection{std::move(made)} {}
  connection_ptr connection;
  int in_flight = 0;
  int unanswered = 0;
  bool retired = false;
};

namespace {

GDBusConnectionFlags connection_flags() {
  // G_DBUS_CONNECTION_FLAGS_CROSS_NAMESPACE, from GLib 2.74 on: a program in
  // a user namespace whose uid there differs from the bus's view of it
  // authenticates only this way, as g_bus_get does. Older GLib refuses the
  // bit, so it is asked for by the version that runs.
  constexpr unsigned cross_namespace = 1u << 6;
#if GLIB_CHECK_VERSION(2, 74, 0)
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  static_assert(G_DBUS_CONNECTION_FLAGS_CROSS_NAMESPACE == cross_namespace);
  G_GNUC_END_IGNORE_DEPRECATIONS
#endif
  unsigned flags = G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT;
  if (glib_check_version(2, 74, 0) == nullptr) flags |= cross_namespace;
  return static_cast<GDBusConnectionFlags>(flags);
}

// The context on which connections are made, so that what GDBus later queues
// for them (the closed notification) lands on no context of the caller's.
// Only the set-up thread runs it, one set-up at a time, to clear what is
// queued; it lives as long as the process.
GMainContext* setup_context() {
  static GMainContext* const context = g_main_context_new();
  return context;
}

struct setup_result {
  connection_ptr connection;
  std::string failure;
  bool timed_out = false;
};

// Connects, authenticates and says Hello, blocking, on the set-up thread:
// GLib writes its lines about it (cross-namespace authentication) from the
// thread that authenticates, so that a log handler's call made there is
// known for one that cannot wait for the set-up it is part of. GDBus would
// send Hello itself without the cancellable, so the connection is made as a
// plain peer connection and Hello is sent here. The watchdog's cancel at the
// deadline is the one time limit: a time-out of Hello's own would race it,
// and its error would not tell that the set-up ran out of time.
setup_result connect_to_system_bus(GCancellable* cancellable) {
  GError* failure = nullptr;
  text_ptr address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable, &failure)};
  if (!address) return {nullptr, error_ptr{failure} -> message};
  // Made with the set-up's context as the thread's default, which GDBus keeps
  // for the connection's notifications; initialised without it, since GLib
  // logs while it authenticates, and a log handler's asynchronous call made
  // then would bind its callback to a context only the set-up runs.
  g_main_context_push_thread_default(setup_context());
  connection_ptr connection{G_DBUS_CONNECTION(g_object_new(
      G_TYPE_DBUS_CONNECTION, "address", address.get(), "flags", connection_flags(), nullptr))};
  g_main_context_pop_thread_default(setup_context());
  if (!g_initable_init(G_INITABLE(connection.get()), cancellable, &failure))
    return {nullptr, error_ptr{failure} -> message};
  // The library never ends its caller's process.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  variant_ptr name{
      g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "Hello", nullptr, G_VARIANT_TYPE("(s)"),
                                  G_DBUS_CALL_FLAGS_NONE, G_MAXINT, cancellable, &failure)};
  if (!name) {
    g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
    return {nullptr, error_ptr{failure} -> message};
  }
  return {std::move(connection), {}};
}

// Cancels the set-up at its deadline, from a thread of its own, unless the
// set-up ended first.
class setup_watchdog {
 public:
  setup_watchdog(GCancellable* cancellable, steady_clock::time_point deadline)
      : thread_{[this, cancellable, deadline] {
          std::unique_lock lock{mutex_};
          if (!ended_changed_.wait_until(lock, deadline, [this] { return ended_; }))
            g_cancellable_cancel(cancellable);
        }} {}
  ~setup_watchdog() {
    {
      const std::lock_guard lock{mutex_};
      ended_ = true;
    }
    ended_changed_.notify_all();
    thread_.join();
  }
  setup_watchdog(const setup_watchdog&) = delete;
  setup_watchdog& operator=(const setup_watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::thread thread_;
};

// The set-up ends by the deadline of the call that asked for it: it never
// outlives that call by more than its own clean-up.
setup_result set_up_connection(steady_clock::time_point deadline, milliseconds timeout) {
  // Notifications of connections that have closed since the last set-up.
  while (g_main_context_iteration(setup_context(), FALSE)) {
  }
  cancellable_ptr cancellable{g_cancellable_new()};
  setup_result result;
  try {
    const setup_watchdog watchdog{cancellable.get(), deadline};
    result = connect_to_system_bus(cancellable.get());
  } catch (const std::system_error&) {
    result.failure = "no thread to connect to the system bus with";
  }
  if (!result.connection && g_cancellable_is_cancelled(cancellable.get())) {
    result.failure = "no answer from the system bus within " + describe_timeout(timeout);
    result.timed_out = true;
  }
  return result;
}

// What is left to do once the module's lock is released.
struct wake_list {
  bool notify_ready = false;
};

std::atomic<void (*)()> ready_notifier{nullptr};

void run_wakes(wake_list& wakes) {
  if (!wakes.notify_ready) return;
  wakes.notify_ready = false;
  if (auto notify = ready_notifier.load(std::memory_order_acquire)) notify();
}

// The process's one library connection, with its set-up, its in-flight
// count and the one line of calls that wait for either.
class library_bus {
 public:
  slot_outcome take(const connection_request& request);
  bool try_take(slot_waiter& waiter);
  bool take_served(slot_waiter& waiter, slot_outcome* outcome);
  bool take_ready(slot_waiter** waiter, slot_outcome* outcome);
  bool expire(slot_waiter& waiter, steady_clock::time_point* next_deadline);
  void withdraw(slot_waiter& waiter);
  void release(connection_generation& generation);
  void settle(connection_generation& generation, call_end end);
  connection_ptr current_connection();

 private:
  // Serves the line from its head for as long as the head can be served.
  // `joining` is a waiter that the caller takes at once when it is served:
  // it gets no wake.
  void serve_line_locked(wake_list& wakes, const slot_waiter* joining = nullptr);
  void serve_locked(slot_waiter& waiter, slot_outcome outcome, wake_list& wakes,
                    const slot_waiter* joining);
  void refuse_locked(slot_waiter& waiter, std::string reason, wake_list& wakes,
                     const slot_waiter* joining);
  void join_locked(slot_waiter& waiter, wake_list& wakes);
  bool expire_locked(slot_waiter& waiter, steady_clock::time_point now,
                     steady_clock::time_point* next_deadline, wake_list& wakes);
  steady_clock::time_point deadline_locked(const slot_waiter& waiter) const;
  bool start_setup_locked(const connection_request& request);
  bool usable_locked(const connection_generation& generation) const;
  void retire_locked(connection_generation& generation);
  void finish_setup(setup_result result, steady_clock::time_point deadline);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<connection_generation> current_;
  std::deque<slot_waiter*> line_;
  // Served waiters of the library's thread, in the order served, so that it
  // sends their calls in that order.
  std::deque<slot_waiter*> ready_;
  bool ready_notified_ = false;
  bool setting_up_ = false;
  // Counts the set-ups that ended; a waiter that joined before the last one
  // ended shares its failure.
  unsigned setup_round_ = 0;
  bool last_setup_failed_ = false;
  std::string setup_failure_;
  bool setup_timed_out_ = false;
  steady_clock::time_point failed_setup_deadline_;
};

// Never destroyed: a call may still run on another thread while the process
// exits.
library_bus& the_library_bus() {
  static library_bus* const bus = new library_bus;
  return *bus;
}

// Whether this process is a child made by fork() without exec after the
// library started a thread or a set-up: it has the parent's socket but none
// of the threads (GDBus's worker, the library's) its calls need. Set in the
// child by a fork handler registered before the first of them starts, so
// that a call needs no system call to tell.
std::atomic<bool> in_forked_child{false};

void mark_forked_child() {
  in_forked_child.store(true, std::memory_order_relaxed);
}

thread_local bool library_thread = false;

bool library_bus::usable_locked(const connection_generation& generation) const {
  return !generation.retired && !g_dbus_connection_is_closed(generation.connection.get());
}

void library_bus::retire_locked(connection_generation& generation) {
  generation.retired = true;
  // Last: this may drop the generation's last reference.
  if (current_.get() == &generation) current_.reset();
}

void library_bus::serve_locked(slot_waiter& waiter, slot_outcome outcome, wake_list& wakes,
                               const slot_waiter* joining) {
  waiter.outcome = std::move(outcome);
  waiter.served = true;
  waiter.in_line = false;
  if (waiter.owner == nullptr) {
    changed_.notify_all();
    return;
  }
  // Taken at once by the caller, unless calls served before it are still to
  // be sent: it goes after them.
  if (&waiter == joining && (ready_.empty() || !waiter.outcome.slot)) return;
  waiter.in_ready = true;
  ready_.push_back(&waiter);
  if (!ready_notified_) {
    ready_notified_ = true;
    wakes.notify_ready = true;
  }
}

void library_bus::refuse_locked(slot_waiter& waiter, std::string reason, wake_list& wakes,
                                const slot_waiter* joining) {
  slot_outcome outcome;
  outcome.refusal = std::move(reason);
  serve_locked(waiter, std::move(outcome), wakes, joining);
}

void library_bus::serve_line_locked(wake_list& wakes, const slot_waiter* joining) {
  while (!line_.empty()) {
    slot_waiter& head = *line_.front();
    if (current_ && !usable_locked(*current_)) retire_locked(*current_);
    if (current_) {
      if (current_->in_flight >= calls_in_flight_limit) return;
      ++current_->in_flight;
      line_.pop_front();
      serve_locked(head, {call_slot{current_}, {}}, wakes, joining);
      continue;
    }
    if (setting_up_) return;
    // A set-up ended without a connection while the head waited: it shares
    // that failure, unless the set-up ran out of an earlier call's time and
    // the head has time left to try again, on a bus that may have recovered.
    if (last_setup_failed_ && head.joined_round != setup_round_ &&
        (!setup_timed_out_ || head.request.setup_deadline <= failed_setup_deadline_)) {
      line_.pop_front();
      refuse_locked(head, setup_failure_, wakes, joining);
      continue;
    }
    if (!head.request.may_set_up) {
      line_.pop_front();
      refuse_locked(head,
                    "no connection to the system bus yet, and none is made inside a log handler",
                    wakes, joining);
      continue;
    }
    if (!start_setup_locked(head.request)) {
      line_.pop_front();
      refuse_locked(head, "no thread to connect to the system bus with", wakes, joining);
      continue;
    }
    return;
  }
}

bool library_bus::start_setup_locked(const connection_request& request) {
  const auto deadline = request.setup_deadline;
  const auto timeout = request.timeout;
  watch_for_forks();
  try {
    std::thread{[this, deadline, timeout] {
      mark_library_thread();
      finish_setup(set_up_connection(deadline, timeout), deadline);
    }}.detach();
  } catch (const std::system_error&) {
    return false;
  }
  setting_up_ = true;
  return true;
}

void library_bus::join_locked(slot_waiter& waiter, wake_list& wakes) {
  waiter.served = false;
  waiter.in_ready = false;
  waiter.taken = false;
  waiter.in_line = true;
  waiter.joined_round = setup_round_;
  line_.push_back(&waiter);
  serve_line_locked(wakes, &waiter);
}

steady_clock::time_point library_bus::deadline_locked(const slot_waiter& waiter) const {
  // Without a connection it waits for a set-up, with one for a place.
  return current_ ? waiter.request.slot_deadline
                  : std::min(waiter.request.setup_deadline, waiter.request.slot_deadline);
}

bool library_bus::expire_locked(slot_waiter& waiter, steady_clock::time_point now,
                                steady_clock::time_point* next_deadline, wake_list& wakes) {
  if (!waiter.in_line) return waiter.served;
  const auto deadline = deadline_locked(waiter);
  if (now < deadline) {
    *next_deadline = deadline;
    return false;
  }
  std::erase(line_, &waiter);
  if (current_) {
    serve_locked(waiter, {}, wakes, &waiter);
  } else {
    refuse_locked(
        waiter, "no answer from the system bus within " + describe_timeout(waiter.request.timeout),
        wakes, &waiter);
  }
  // The head may have gone: the next one may be served now.
  serve_line_locked(wakes);
  return true;
}

slot_outcome library_bus::take(const connection_request& request) {
  slot_waiter waiter;
  waiter.request = request;
  wake_list wakes;
  std::unique_lock lock{mutex_};
  join_locked(waiter, wakes);
  while (!waiter.served) {
    const auto deadline = deadline_locked(waiter);
    if (changed_.wait_until(lock, deadline, [&] { return waiter.served; })) break;
    steady_clock::time_point later;
    expire_locked(waiter, steady_clock::now(), &later, wakes);
  }
  slot_outcome outcome = std::move(waiter.outcome);
  lock.unlock();
  run_wakes(wakes);
  return outcome;
}

bool library_bus::try_take(slot_waiter& waiter) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  join_locked(waiter, wakes);
  const bool served = waiter.served && !waiter.in_ready;
  lock.unlock();
  run_wakes(wakes);
  return served;
}

bool library_bus::take_served(slot_waiter& waiter, slot_outcome* outcome) {
  const std::lock_guard lock{mutex_};
  // One among the ready ones goes in its turn, with them.
  if (!waiter.served || waiter.taken || waiter.in_ready) return false;
  waiter.taken = true;
  *outcome = std::move(waiter.outcome);
  return true;
}

bool library_bus::take_ready(slot_waiter** waiter, slot_outcome* outcome) {
  const std::lock_guard lock{mutex_};
  if (ready_.empty()) {
    ready_notified_ = false;
    return false;
  }
  slot_waiter* first = ready_.front();
  ready_.pop_front();
  first->in_ready = false;
  first->taken = true;
  *outcome = std::move(first->outcome);
  *waiter = first;
  return true;
}

bool library_bus::expire(slot_waiter& waiter, steady_clock::time_point* next_deadline) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  const bool served = expire_locked(waiter, steady_clock::now(), next_deadline, wakes);
  lock.unlock();
  run_wakes(wakes);
  return served;
}

void library_bus::withdraw(slot_waiter& waiter) {
  slot_outcome dropped;
  wake_list wakes;
  std::unique_lock lock{mutex_};
  if (waiter.in_line) {
    std::erase(line_, &waiter);
    waiter.in_line = false;
    serve_line_locked(wakes);
  } else if (waiter.served && !waiter.taken) {
    if (waiter.in_ready) {
      std::erase(ready_, &waiter);
      waiter.in_ready = false;
    }
    waiter.taken = true;
    dropped = std::move(waiter.outcome);
  }
  lock.unlock();
  run_wakes(wakes);
  // Its place, if it was given one, goes on to the next in line now.
}

void library_bus::finish_setup(setup_result result, steady_clock::time_point deadline) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  last_setup_failed_ = !result.connection;
  if (result.connection) {
    current_ = std::make_shared<connection_generation>(std::move(result.connection));
  } else {
    setup_failure_ = std::move(result.failure);
    setup_timed_out_ = result.timed_out;
    failed_setup_deadline_ = deadline;
  }
  setting_up_ = false;
  ++setup_round_;
  serve_line_locked(wakes);
  lock.unlock();
  run_wakes(wakes);
}

void library_bus::release(connection_generation& generation) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  --generation.in_flight;
  serve_line_locked(wakes);
  lock.unlock();
  run_wakes(wakes);
}

void library_bus::settle(connection_generation& generation, call_end end) {
  if (end == call_end::answered) return;
  wake_list wakes;
  std::unique_lock lock{mutex_};
  if (end == call_end::unanswered && ++generation.unanswered < calls_in_flight_limit) return;
  if (!generation.retired) retire_locked(generation);
  serve_line_locked(wakes);
  lock.unlock();
  run_wakes(wakes);
}

std::atomic<int> chosen_timeout_ms{static_cast<int>(bus_default_timeout.count())};

}  // namespace

call_slot::call_slot(std::shared_ptr<connection_generation> generation)
    : generation_{std::move(generation)} {}

call_slot::~call_slot() {
  release();
}

call_slot& call_slot::operator=(call_slot&& other) noexcept {
  if (this != &other) {
    release();
    generation_ = std::move(other.generation_);
  }
  return *this;
}

void call_slot::release() {
  if (generation_) the_library_bus().release(*generation_);
  generation_.reset();
}

GDBusConnection* call_slot::connection() const {
  return generation_->connection.get();
}

void call_slot::settle(call_end end) {
  the_library_bus().settle(*generation_, end);
}

connection_ptr library_bus::current_connection() {
  const std::lock_guard lock{mutex_};
  if (!current_ || !usable_locked(*current_)) return nullptr;
  return connection_ptr{G_DBUS_CONNECTION(g_object_ref(current_->connection.get()))};
}

connection_ptr current_library_connection() {
  return the_library_bus().current_connection();
}

const char* forked_child_refusal() {
  if (!in_forked_child.load(std::memory_order_relaxed)) return nullptr;
  return "the library's system-bus connection and threads belong to the parent process; a child "
         "made by fork() without exec cannot use the library";
}

void watch_for_forks() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, mark_forked_child); });
}

void mark_library_thread() {
  library_thread = true;
}

bool on_thread_that_cannot_wait() {
  // GDBus names its worker thread; the name is read once per thread.
  thread_local const bool gdbus_worker = [] {
    char name[16] = {};
    return prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strcmp(name, "gdbus") == 0;
  }();
  return library_thread || gdbus_worker;
}

milliseconds call_timeout() {
  return milliseconds{chosen_timeout_ms.load(std::memory_order_relaxed)};
}

bool set_call_timeout(milliseconds timeout) {
  if (timeout < milliseconds{1} || timeout > bus_default_timeout) return false;
  chosen_timeout_ms.store(static_cast<int>(timeout.count()), std::memory_order_relaxed);
  return true;
}

std::string describe_timeout(milliseconds timeout) {
  const auto count = timeout.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

slot_outcome take_call_slot(const connection_request& request) {
  if (const char* refusal = forked_child_refusal()) {
    slot_outcome outcome;
    outcome.refusal = refusal;
    return outcome;
  }
  return the_library_bus().take(request);
}

bool try_take_call_slot(slot_waiter& waiter) {
  if (const char* refusal = forked_child_refusal()) {
    waiter.outcome = {};
    waiter.outcome.refusal = refusal;
    waiter.served = true;
    waiter.taken = false;
    return true;
  }
  return the_library_bus().try_take(waiter);
}

bool take_served(slot_waiter& waiter, slot_outcome* outcome) {
  return the_library_bus().take_served(waiter, outcome);
}

void set_ready_notifier(void (*notify)()) {
  ready_notifier.store(notify, std::memory_order_release);
}

bool take_ready(slot_waiter** waiter, slot_outcome* outcome) {
  return the_library_bus().take_ready(waiter, outcome);
}

bool expire_waiter(slot_waiter& waiter, steady_clock::time_point* next_deadline) {
  return the_library_bus().expire(waiter, next_deadline);
}

void withdraw_waiter(slot_waiter& waiter) {
  the_library_bus().withdraw(waiter);
}

}  // namespace tarsel::internal
