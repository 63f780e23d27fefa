// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/bus_connection.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
  std::deque<slot_waiter*> waiters;
};

namespace {

const char* const setup_timed_out = "no answer from the system bus within 25 s";
static_assert(bus_default_timeout == std::chrono::seconds{25}, "setup_timed_out says 25 s");

int milliseconds_until(steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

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
// Only the set-up thread runs it, one set-up at a time; it lives as long as
// the process.
GMainContext* setup_context() {
  static GMainContext* const context = g_main_context_new();
  return context;
}

// The outcome of one asynchronous step of the set-up.
struct pending_step {
  object_ptr<GObject> source;
  object_ptr<GAsyncResult> result;
};

void step_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* step = static_cast<pending_step*>(data);
  step->source.reset(source != nullptr ? G_OBJECT(g_object_ref(source)) : nullptr);
  step->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
}

void wait_for(pending_step& step) {
  while (!step.result) g_main_context_iteration(setup_context(), TRUE);
}

gboolean cancel_setup(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

struct setup_result {
  connection_ptr connection;
  std::string failure;
  bool timed_out = false;
};

// Connects, authenticates and says Hello within the deadline. GDBus would
// send Hello itself without the cancellable, so the connection is made as a
// plain peer connection and Hello is sent here, with the time left.
setup_result connect_to_system_bus(GCancellable* cancellable, steady_clock::time_point deadline) {
  GError* failure = nullptr;
  text_ptr address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable, &failure)};
  if (!address) return {nullptr, error_ptr{failure} -> message};

  pending_step made;
  g_async_initable_new_async(G_TYPE_DBUS_CONNECTION, G_PRIORITY_DEFAULT, cancellable, step_finished,
                             &made, "address", address.get(), "flags", connection_flags(), nullptr);
  wait_for(made);
  connection_ptr connection{G_DBUS_CONNECTION(g_async_initable_new_finish(
      G_ASYNC_INITABLE(made.source.get()), made.result.get(), &failure))};
  if (!connection) return {nullptr, error_ptr{failure} -> message};
  // The library never ends its caller's process.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);

  pending_step hello;
  g_dbus_connection_call(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "Hello", nullptr, G_VARIANT_TYPE("(s)"),
                         G_DBUS_CALL_FLAGS_NONE, milliseconds_until(deadline), cancellable,
                         step_finished, &hello);
  wait_for(hello);
  variant_ptr name{g_dbus_connection_call_finish(connection.get(), hello.result.get(), &failure)};
  if (!name) {
    g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
    return {nullptr, error_ptr{failure} -> message};
  }
  return {std::move(connection), {}};
}

// The set-up ends by the deadline of the call that asked for it: it never
// outlives that call by more than its own clean-up.
setup_result set_up_connection(steady_clock::time_point deadline) {
  GMainContext* context = setup_context();
  g_main_context_push_thread_default(context);
  // Notifications of connections that have closed since the last set-up.
  while (g_main_context_iteration(context, FALSE)) {
  }
  cancellable_ptr cancellable{g_cancellable_new()};
  using source_ptr = handle<GSource, g_source_unref>;
  source_ptr timer{g_timeout_source_new(static_cast<guint>(milliseconds_until(deadline)))};
  g_source_set_callback(timer.get(), cancel_setup, cancellable.get(), nullptr);
  g_source_attach(timer.get(), context);
  setup_result result = connect_to_system_bus(cancellable.get(), deadline);
  g_source_destroy(timer.get());
  if (!result.connection && g_cancellable_is_cancelled(cancellable.get())) {
    result.failure = setup_timed_out;
    result.timed_out = true;
  }
  g_main_context_pop_thread_default(context);
  return result;
}

using wake_list = std::vector<std::function<void()>>;

void run_wakes(wake_list& wakes) {
  for (auto& wake : wakes) wake();
  wakes.clear();
}

// The process's one library connection, with its set-up and in-flight count.
class library_bus {
 public:
  slot_outcome take(const connection_request& request);
  bool try_take(const connection_request& request, slot_waiter& waiter, slot_outcome* outcome);
  void withdraw(slot_waiter& waiter);
  void release(connection_generation& generation);
  void settle(connection_generation& generation, call_end end);

 private:
  enum class step { done, wait_for_setup, wait_for_place };
  // One step of a call's way to a slot: done (a slot or a refusal in
  // *outcome), or waiting with `waiter` registered.
  step advance_locked(const connection_request& request, slot_waiter& waiter, slot_outcome* outcome,
                      wake_list& wakes);
  void withdraw_locked(slot_waiter& waiter, wake_list& wakes);
  bool usable_locked(const connection_generation& generation) const;
  void retire_locked(connection_generation& generation, wake_list& wakes);
  void release_locked(connection_generation& generation, wake_list& wakes);
  // Wakes a waiter: its own way if it waits without a thread, the condition
  // variable otherwise.
  void wake_locked(slot_waiter& waiter, wake_list& wakes);
  void finish_setup(setup_result result);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<connection_generation> current_;
  bool setting_up_ = false;
  steady_clock::time_point setup_deadline_;
  unsigned setup_round_ = 0;
  std::string setup_failure_;
  bool setup_timed_out_ = false;
  std::vector<slot_waiter*> setup_waiters_;
};

// Never destroyed: a call may still run on another thread while the process
// exits.
library_bus& the_library_bus() {
  static library_bus* const bus = new library_bus;
  return *bus;
}

// Whether this process is a child made by fork() without exec after the
// library began to connect: it has the parent's socket but not GDBus's worker
// thread. Set in the child by a fork handler that the first set-up
// registers, so that a call needs no system call to tell.
std::atomic<bool> in_forked_child{false};

void mark_forked_child() {
  in_forked_child.store(true, std::memory_order_relaxed);
}

void watch_for_forks() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, mark_forked_child); });
}

bool library_bus::usable_locked(const connection_generation& generation) const {
  return !generation.retired && !g_dbus_connection_is_closed(generation.connection.get());
}

void library_bus::wake_locked(slot_waiter& waiter, wake_list& wakes) {
  if (waiter.wake)
    wakes.push_back(waiter.wake);
  else
    changed_.notify_all();
}

void library_bus::retire_locked(connection_generation& generation, wake_list& wakes) {
  if (generation.retired) return;
  generation.retired = true;
  for (slot_waiter* waiter : generation.waiters) {
    waiter->moved = true;
    waiter->queued_on.reset();
    wake_locked(*waiter, wakes);
  }
  generation.waiters.clear();
  // Last: this may drop the generation's last reference.
  if (current_.get() == &generation) current_.reset();
}

library_bus::step library_bus::advance_locked(const connection_request& request,
                                              slot_waiter& waiter, slot_outcome* outcome,
                                              wake_list& wakes) {
  for (;;) {
    if (waiter.granted) {
      waiter.granted = false;
      outcome->slot = call_slot{std::move(waiter.queued_on)};
      return step::done;
    }
    if (waiter.queued_on) return step::wait_for_place;
    waiter.moved = false;
    if (current_ && !usable_locked(*current_)) retire_locked(*current_, wakes);
    if (current_) {
      waiter.awaiting_setup = false;
      std::shared_ptr<connection_generation> generation = current_;
      if (generation->waiters.empty() && generation->in_flight < calls_in_flight_limit) {
        ++generation->in_flight;
        outcome->slot = call_slot{std::move(generation)};
        return step::done;
      }
      generation->waiters.push_back(&waiter);
      waiter.queued_on = std::move(generation);
      outcome->waited = true;
      return step::wait_for_place;
    }
    if (waiter.awaiting_setup) {
      if (setup_round_ == waiter.awaited_round) return step::wait_for_setup;
      waiter.awaiting_setup = false;
      // A set-up that ran out of the time of an earlier call: this call has
      // time left to try again, on a bus that may have recovered since.
      if (!setup_timed_out_ || waiter.awaited_deadline >= request.setup_deadline) {
        outcome->refusal = setup_failure_;
        return step::done;
      }
    }
    if (!request.may_set_up) {
      outcome->refusal =
          "no connection to the system bus yet, and none is made inside a log handler";
      return step::done;
    }
    if (!setting_up_) {
      const auto deadline = request.setup_deadline;
      try {
        std::thread{[this, deadline] { finish_setup(set_up_connection(deadline)); }}.detach();
      } catch (const std::system_error&) {
        outcome->refusal = "no thread to connect to the system bus with";
        return step::done;
      }
      setting_up_ = true;
      setup_deadline_ = deadline;
      watch_for_forks();
    }
    waiter.awaiting_setup = true;
    waiter.awaited_round = setup_round_;
    waiter.awaited_deadline = setup_deadline_;
    if (waiter.wake) setup_waiters_.push_back(&waiter);
    return step::wait_for_setup;
  }
}

void library_bus::withdraw_locked(slot_waiter& waiter, wake_list& wakes) {
  if (waiter.granted) {
    // A place handed over meanwhile goes on to the next in line.
    waiter.granted = false;
    release_locked(*waiter.queued_on, wakes);
  } else if (waiter.queued_on) {
    std::erase(waiter.queued_on->waiters, &waiter);
  }
  waiter.queued_on.reset();
  waiter.awaiting_setup = false;
  std::erase(setup_waiters_, &waiter);
}

slot_outcome library_bus::take(const connection_request& request) {
  slot_outcome outcome;
  slot_waiter waiter;
  wake_list wakes;
  std::unique_lock lock{mutex_};
  for (;;) {
    const step next = advance_locked(request, waiter, &outcome, wakes);
    if (next == step::done) break;
    const bool for_setup = next == step::wait_for_setup;
    const bool woken =
        changed_.wait_until(lock, for_setup ? request.setup_deadline : request.slot_deadline, [&] {
          return waiter.granted || waiter.moved ||
                 (waiter.awaiting_setup && setup_round_ != waiter.awaited_round);
        });
    if (!woken) {
      withdraw_locked(waiter, wakes);
      if (for_setup) outcome.refusal = setup_timed_out;
      break;
    }
  }
  lock.unlock();
  run_wakes(wakes);
  return outcome;
}

bool library_bus::try_take(const connection_request& request, slot_waiter& waiter,
                           slot_outcome* outcome) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  const bool done = advance_locked(request, waiter, outcome, wakes) == step::done;
  lock.unlock();
  run_wakes(wakes);
  return done;
}

void library_bus::withdraw(slot_waiter& waiter) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  withdraw_locked(waiter, wakes);
  lock.unlock();
  run_wakes(wakes);
}

void library_bus::finish_setup(setup_result result) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  if (result.connection)
    current_ = std::make_shared<connection_generation>(std::move(result.connection));
  else
    setup_failure_ = std::move(result.failure);
  setup_timed_out_ = result.timed_out;
  setting_up_ = false;
  ++setup_round_;
  changed_.notify_all();
  for (slot_waiter* waiter : setup_waiters_) wakes.push_back(waiter->wake);
  setup_waiters_.clear();
  lock.unlock();
  run_wakes(wakes);
}

void library_bus::release_locked(connection_generation& generation, wake_list& wakes) {
  if (generation.waiters.empty()) {
    --generation.in_flight;
    return;
  }
  // The place goes straight to the call that has waited longest.
  slot_waiter* next = generation.waiters.front();
  generation.waiters.pop_front();
  next->granted = true;
  wake_locked(*next, wakes);
}

void library_bus::release(connection_generation& generation) {
  wake_list wakes;
  std::unique_lock lock{mutex_};
  release_locked(generation, wakes);
  lock.unlock();
  run_wakes(wakes);
}

void library_bus::settle(connection_generation& generation, call_end end) {
  if (end == call_end::answered) return;
  wake_list wakes;
  std::unique_lock lock{mutex_};
  if (end == call_end::unanswered && ++generation.unanswered < calls_in_flight_limit) return;
  retire_locked(generation, wakes);
  lock.unlock();
  run_wakes(wakes);
}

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

const char* forked_child_refusal() {
  if (!in_forked_child.load(std::memory_order_relaxed)) return nullptr;
  return "the library's system-bus connection belongs to the parent process; a child made by "
         "fork() without exec cannot use the library";
}

slot_outcome take_call_slot(const connection_request& request) {
  if (const char* refusal = forked_child_refusal()) {
    slot_outcome outcome;
    outcome.refusal = refusal;
    return outcome;
  }
  return the_library_bus().take(request);
}

bool try_take_call_slot(const connection_request& request, slot_waiter& waiter,
                        slot_outcome* outcome) {
  if (const char* refusal = forked_child_refusal()) {
    outcome->refusal = refusal;
    return true;
  }
  return the_library_bus().try_take(request, waiter, outcome);
}

void withdraw_waiter(slot_waiter& waiter) {
  the_library_bus().withdraw(waiter);
}

}  // namespace tarsel::internal
