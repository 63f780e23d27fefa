// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/async_call.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tarsel::internal {
namespace {

using task_ptr = object_ptr<GTask>;
using source_ptr = handle<GSource, g_source_unref>;

class operation_driver;

// One call of an operation on its way: waiting for a place, sent, or done.
struct pending_call {
  operation_driver* driver = nullptr;
  std::size_t index = 0;
  call_request request;
  int attempt = 0;
  slot_waiter waiter;
  enum class state { waiting, sent, done } now = state::waiting;
  // Sent and past its time: cancelled through `cancel_sent`, its outcome is
  // the time-out a blocking call would get.
  bool timed_out_sent = false;
  cancellable_ptr cancel_sent;
  std::optional<std::multimap<steady_clock::time_point, pending_call*>::iterator> timer;
};

// The library's thread for calls that have no thread waiting for them. The
// replies of its calls come to its own context, so that nothing of the
// library's depends on whether the caller runs its context, and nothing is
// attached to the caller's context but the one source that returns a task.
class dispatcher {
 public:
  static dispatcher* get();

  // Runs `work` on the library's thread, later.
  void post(std::function<void()> work);
  // On the library's thread: the work posted, oldest first.
  void run_posted();
  bool has_work() const;
  GMainContext* context() const { return context_.get(); }

  // The deadlines of calls end here, with one timer for all of them.
  void watch(pending_call* call, steady_clock::time_point deadline);
  void unwatch(pending_call* call);

  // Cancellables for sent calls, used again: making one per call cost more
  // than the time-out sources they replace. Only one that never fired comes
  // back. GDBus may still hold its handler of the call it served (it lets go
  // after returning the call); fired later for another call, that handler
  // finds its call delivered and does nothing.
  cancellable_ptr take_cancellable();
  void give_back(cancellable_ptr cancellable);

 private:
  dispatcher();
  void attach_work_source();
  void arm();
  static gboolean on_timer(gpointer self);

  main_context_ptr context_{g_main_context_new()};
  // Work posted from any thread, under a lock of the library's own so that
  // the hand-over is one that ThreadSanitizer sees.
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  std::atomic<bool> work_waiting_{false};
  std::multimap<steady_clock::time_point, pending_call*> deadlines_;
  std::vector<cancellable_ptr> spare_cancellables_;
  source_ptr timer_;
  steady_clock::time_point timer_at_;
};

// Drives one operation through its rounds of calls, on the library's thread.
class operation_driver : public std::enable_shared_from_this<operation_driver> {
 public:
  operation_driver(std::shared_ptr<async_operation> operation, task_ptr task,
                   GCancellable* cancellable)
      : operation_{std::move(operation)}, task_{std::move(task)} {
    if (cancellable != nullptr) cancellable_.reset(G_CANCELLABLE(g_object_ref(cancellable)));
  }

  // In the caller's thread: the calls go to the library's thread. Never
  // completes the task before returning to GLib's idle.
  void begin();

  void woken(pending_call* call, slot_outcome place);
  void timed_out(pending_call* call);
  void cancel();

 private:
  void refuse_every_round(const char* reason);
  void start_round();
  void ask(pending_call* call);
  void proceed(pending_call* call, slot_outcome place);
  void send(pending_call* call, slot_outcome place);
  static void on_reply(GObject* source, GAsyncResult* result, gpointer data);
  void call_done(pending_call* call, call_result result);
  void connect_cancel();
  void disconnect_cancel();
  void complete();

  std::shared_ptr<async_operation> operation_;
  task_ptr task_;
  cancellable_ptr cancellable_;
  // Connected in the caller's thread and disconnected by whichever side
  // comes second, the connect or the end; both under cancel_data_mutex.
  gulong cancel_handler_ = 0;
  bool ended_for_cancel_ = false;
  std::vector<std::unique_ptr<pending_call>> calls_;
  std::size_t outstanding_ = 0;
  bool completed_ = false;
  // The driver keeps itself until it completes: its calls wait with no one
  // else holding it.
  std::shared_ptr<operation_driver> keep_alive_;
};

void take_ready_calls();

struct reply_context {
  std::shared_ptr<operation_driver> driver;
  pending_call* call;
  slot_outcome place;
};

// ---- dispatcher --------------------------------------------------------------

dispatcher* dispatcher::get() {
  // Never destroyed: its thread runs as long as the process.
  static dispatcher* const instance = [] {
    try {
      return new dispatcher;
    } catch (const std::system_error&) {
      return static_cast<dispatcher*>(nullptr);
    }
  }();
  return instance;
}

dispatcher::dispatcher() {
  GMainContext* context = context_.get();
  watch_for_forks();
  attach_work_source();
  set_ready_notifier([] { dispatcher::get()->post(take_ready_calls); });
  std::thread{[context] {
    mark_library_thread();
    g_main_context_push_thread_default(context);
    for (;;) g_main_context_iteration(context, TRUE);
  }}.detach();
}

// The one source of the work posted to the library's thread: ready when
// work waits, it runs what waits, oldest first.
struct work_source {
  GSource source;
  dispatcher* owner;
};

gboolean work_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return reinterpret_cast<work_source*>(source)->owner->has_work();
}

gboolean work_check(GSource* source) {
  return reinterpret_cast<work_source*>(source)->owner->has_work();
}

gboolean work_dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<work_source*>(source)->owner->run_posted();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs work_source_funcs = {work_prepare, work_check, work_dispatch,
                                  nullptr,      nullptr,    nullptr};

void dispatcher::attach_work_source() {
  source_ptr source{g_source_new(&work_source_funcs, sizeof(work_source))};
  reinterpret_cast<work_source*>(source.get())->owner = this;
  g_source_attach(source.get(), context_.get());
}

bool dispatcher::has_work() const {
  return work_waiting_.load(std::memory_order_acquire);
}

void dispatcher::run_posted() {
  std::deque<std::function<void()>> work;
  {
    const std::lock_guard lock{posted_mutex_};
    work.swap(posted_);
    work_waiting_.store(false, std::memory_order_release);
  }
  for (auto& each : work) each();
}

// One source for all posts, woken only when work comes to an empty queue:
// a source of its own per post cost each call more than the rest of its
// hand-over.
void dispatcher::post(std::function<void()> work) {
  bool was_idle = false;
  {
    const std::lock_guard lock{posted_mutex_};
    posted_.push_back(std::move(work));
    was_idle = !work_waiting_.exchange(true, std::memory_order_acq_rel);
  }
  if (was_idle) g_main_context_wakeup(context_.get());
}

void dispatcher::watch(pending_call* call, steady_clock::time_point deadline) {
  unwatch(call);
  call->timer = deadlines_.emplace(deadline, call);
  arm();
}

cancellable_ptr dispatcher::take_cancellable() {
  if (spare_cancellables_.empty()) return cancellable_ptr{g_cancellable_new()};
  cancellable_ptr taken = std::move(spare_cancellables_.back());
  spare_cancellables_.pop_back();
  return taken;
}

void dispatcher::give_back(cancellable_ptr cancellable) {
  // As many as calls may be out at once; the call that used it has ended.
  if (spare_cancellables_.size() >= static_cast<std::size_t>(calls_in_flight_limit) ||
      g_cancellable_is_cancelled(cancellable.get()))
    return;
  spare_cancellables_.push_back(std::move(cancellable));
}

void dispatcher::unwatch(pending_call* call) {
  if (!call->timer) return;
  deadlines_.erase(*call->timer);
  call->timer.reset();
  // The timer stays: when it comes early, it finds nothing due and is set
  // for what is left.
}

void dispatcher::arm() {
  if (deadlines_.empty()) {
    if (timer_) g_source_destroy(timer_.get());
    timer_.reset();
    return;
  }
  const auto earliest = deadlines_.begin()->first;
  if (timer_ && timer_at_ <= earliest) return;
  if (timer_) g_source_destroy(timer_.get());
  // Rounded up: a timer due within the millisecond would otherwise come
  // back at once, again and again, until the deadline has passed.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - steady_clock::now());
  timer_.reset(
      g_timeout_source_new(static_cast<guint>(std::max<decltype(wait.count())>(wait.count(), 0))));
  timer_at_ = earliest;
  g_source_set_callback(timer_.get(), on_timer, this, nullptr);
  g_source_attach(timer_.get(), context_.get());
}

gboolean dispatcher::on_timer(gpointer self) {
  auto* instance = static_cast<dispatcher*>(self);
  instance->timer_.reset();
  const auto now = steady_clock::now();
  while (!instance->deadlines_.empty() && instance->deadlines_.begin()->first <= now) {
    pending_call* call = instance->deadlines_.begin()->second;
    instance->deadlines_.erase(instance->deadlines_.begin());
    call->timer.reset();
    call->driver->timed_out(call);
  }
  instance->arm();
  return G_SOURCE_REMOVE;
}

// ---- operation_driver ---------------------------------------------------------

// Guards the drivers' cancel handlers, their data, which the canceller's
// thread reads, and their ids: GLib's own hand-over of them is one that
// ThreadSanitizer cannot see.
std::mutex cancel_data_mutex;

void on_cancelled(GCancellable*, gpointer data) {
  // The parent's calls in flight at a fork never complete in the child, and
  // the library's locks may have been held at the fork.
  if (forked_child_refusal() != nullptr) return;
  std::weak_ptr<operation_driver> driver;
  {
    const std::lock_guard lock{cancel_data_mutex};
    driver = *static_cast<std::weak_ptr<operation_driver>*>(data);
  }
  dispatcher::get()->post([driver] {
    if (auto alive = driver.lock()) alive->cancel();
  });
}

void delete_weak_driver(gpointer data) {
  const std::lock_guard lock{cancel_data_mutex};
  delete static_cast<std::weak_ptr<operation_driver>*>(data);
}

// Without a thread to make them with (a forked child, no thread to be had),
// every call the description makes is refused, in the caller's thread.
void operation_driver::refuse_every_round(const char* reason) {
  do {
    for (std::size_t i = 0; i < operation_->plan.size(); ++i)
      operation_->results.push_back(refused_call(reason));
    operation_->plan.clear();
  } while (operation_->next_round());
  complete();
}

void operation_driver::begin() {
  if (cancellable_ && g_cancellable_is_cancelled(cancellable_.get())) {
    operation_->cancelled = true;
    complete();
    return;
  }
  if (!operation_->prepared) {
    complete();
    return;
  }
  if (const char* refusal = forked_child_refusal()) {
    refuse_every_round(refusal);
    return;
  }
  dispatcher* library_thread = dispatcher::get();
  if (library_thread == nullptr) {
    refuse_every_round("no thread to make the call with");
    return;
  }
  // Both before anything can complete: a cancel from another thread may
  // reach the library's thread before this function returns.
  keep_alive_ = shared_from_this();
  if (cancellable_) connect_cancel();
  library_thread->post([self = shared_from_this()] { self->start_round(); });
}

void operation_driver::connect_cancel() {
  std::weak_ptr<operation_driver>* handler_data = nullptr;
  {
    const std::lock_guard lock{cancel_data_mutex};
    handler_data = new std::weak_ptr<operation_driver>{weak_from_this()};
  }
  const gulong handler = g_cancellable_connect(cancellable_.get(), G_CALLBACK(on_cancelled),
                                               handler_data, delete_weak_driver);
  bool ended = false;
  {
    const std::lock_guard lock{cancel_data_mutex};
    ended = ended_for_cancel_;
    if (!ended) cancel_handler_ = handler;
  }
  // Ended meanwhile: this side is second.
  if (ended && handler != 0) g_cancellable_disconnect(cancellable_.get(), handler);
}

void operation_driver::disconnect_cancel() {
  if (!cancellable_) return;
  gulong handler = 0;
  {
    const std::lock_guard lock{cancel_data_mutex};
    ended_for_cancel_ = true;
    handler = std::exchange(cancel_handler_, 0);
  }
  // Not from inside the handler: it only posts, on the canceller's thread.
  if (handler != 0) g_cancellable_disconnect(cancellable_.get(), handler);
}

void operation_driver::start_round() {
  if (completed_) return;
  std::vector<pending_call*> round;
  for (call_request& request : operation_->plan) {
    auto call = std::make_unique<pending_call>();
    call->driver = this;
    call->index = operation_->results.size();
    call->request = std::move(request);
    operation_->results.emplace_back();
    pending_call* raw = call.get();
    call->waiter.owner = raw;
    round.push_back(raw);
    calls_.push_back(std::move(call));
    ++outstanding_;
  }
  operation_->plan.clear();
  // The round ends only once each of its calls is done, so none of these is
  // touched by the next round.
  for (pending_call* call : round) ask(call);
}

void operation_driver::ask(pending_call* call) {
  // Made once more after its connection closed, a call keeps its deadline,
  // as a blocking one does.
  if (call->attempt == 0) {
    call->waiter.request = request_for_call(operation_->started + operation_->timeout,
                                            steady_clock::now(), operation_->timeout);
  }
  call->now = pending_call::state::waiting;
  slot_outcome place;
  if (try_take_call_slot(call->waiter) && take_served(call->waiter, &place)) {
    proceed(call, std::move(place));
    return;
  }
  dispatcher::get()->watch(
      call, std::min(call->waiter.request.setup_deadline, call->waiter.request.slot_deadline));
}

void operation_driver::woken(pending_call* call, slot_outcome place) {
  dispatcher::get()->unwatch(call);
  proceed(call, std::move(place));
}

// On the library's thread: the calls served since the last time, in the
// order they were served. A waiting call's driver holds itself, and a
// cancelled call leaves the ready ones before its driver can go.
void take_ready_calls() {
  slot_waiter* waiter = nullptr;
  slot_outcome place;
  while (take_ready(&waiter, &place)) {
    auto* call = static_cast<pending_call*>(waiter->owner);
    const std::shared_ptr<operation_driver> driver = call->driver->shared_from_this();
    driver->woken(call, std::move(place));
  }
}

void operation_driver::proceed(pending_call* call, slot_outcome place) {
  if (!place.slot) {
    call_done(call, result_without_slot(place));
    return;
  }
  send(call, std::move(place));
}

void operation_driver::timed_out(pending_call* call) {
  if (call->now == pending_call::state::sent) {
    call->timed_out_sent = true;
    g_cancellable_cancel(call->cancel_sent.get());
    return;
  }
  if (call->now != pending_call::state::waiting) return;
  steady_clock::time_point next_deadline;
  if (!expire_waiter(call->waiter, &next_deadline)) {
    dispatcher::get()->watch(call, next_deadline);
    return;
  }
  slot_outcome place;
  if (take_served(call->waiter, &place)) proceed(call, std::move(place));
}

void operation_driver::send(pending_call* call, slot_outcome place) {
  if (steady_clock::now() >= call->waiter.request.slot_deadline) {
    call_done(call, timed_out_call());
    return;
  }
  message_ptr message = new_call_message(call->request);
  GDBusConnection* connection = place.slot.connection();
  call->now = pending_call::state::sent;
  auto* context = new reply_context{shared_from_this(), call, std::move(place)};
  // Not the caller's cancellable: cancel() ends the operation on this thread,
  // and the reply, when it comes, frees the place. GDBus's own handling of a
  // cancel from the caller's thread races with the reply on this one (a
  // freed task), and its error would pass for the call's outcome. The call's
  // time is kept by the one timer of this thread, not by a time-out source
  // of GDBus's per call, which every pass of the loop would look at; at the
  // deadline the call's own cancellable, fired on this thread, ends it.
  call->cancel_sent = dispatcher::get()->take_cancellable();
  dispatcher::get()->watch(call, call->waiter.request.slot_deadline);
  g_dbus_connection_send_message_with_reply(connection, message.get(),
                                            G_DBUS_SEND_MESSAGE_FLAGS_NONE, G_MAXINT, nullptr,
                                            call->cancel_sent.get(), on_reply, context);
}

void operation_driver::on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<reply_context> context{static_cast<reply_context*>(data)};
  GError* send_error = nullptr;
  message_ptr reply{g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source),
                                                                     result, &send_error)};
  pending_call* call = context->call;
  dispatcher::get()->unwatch(call);
  dispatcher::get()->give_back(std::move(call->cancel_sent));
  const bool ran_out = call->timed_out_sent && reply == nullptr;
  read_reply read{};
  if (ran_out) {
    g_clear_error(&send_error);
    read = {timed_out_call(), call_end::unanswered};
  } else {
    read = read_call_reply(reply.get(), send_error);
  }
  call->timed_out_sent = false;
  context->place.slot.settle(read.end);
  context->place.slot = call_slot{};
  operation_driver& driver = *context->driver;
  if (driver.completed_) {
    call->now = pending_call::state::done;
    return;
  }
  call_result outcome;
  if (!judge_reply(read, call->attempt++, &outcome)) {
    driver.ask(call);
    return;
  }
  driver.call_done(call, std::move(outcome));
}

void operation_driver::call_done(pending_call* call, call_result result) {
  call->now = pending_call::state::done;
  operation_->results[call->index] = std::move(result);
  --outstanding_;
  if (completed_ || outstanding_ > 0) return;
  if (operation_->next_round())
    start_round();
  else
    complete();
}

void operation_driver::cancel() {
  if (completed_) return;
  operation_->cancelled = true;
  for (auto& call : calls_) {
    if (call->now != pending_call::state::waiting) continue;
    dispatcher::get()->unwatch(call.get());
    withdraw_waiter(call->waiter);
    call->now = pending_call::state::done;
  }
  complete();
}

gboolean return_task(gpointer data) {
  GTask* task = G_TASK(data);
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
  return G_SOURCE_REMOVE;
}

void operation_driver::complete() {
  if (completed_) return;
  completed_ = true;
  // Held to the end of this function; calls still out hold it after that.
  const std::shared_ptr<operation_driver> self = std::move(keep_alive_);
  disconnect_cancel();
  operation_->outcome_known.store(true, std::memory_order_release);
  operation_.reset();
  // The task returns, and its last reference goes, in the caller's context:
  // nothing of it is touched on two threads.
  GTask* task = task_.release();
  // The caller may get its callback, finish and let its context go before
  // this thread has let go of the source (GLib's unref of a source locks its
  // context): the context is held until then, and released after the source.
  const main_context_ptr caller_context{g_main_context_ref(g_task_get_context(task))};
  source_ptr idle{g_idle_source_new()};
  g_source_set_priority(idle.get(), g_task_get_priority(task));
  g_source_set_callback(idle.get(), return_task, task, nullptr);
  g_source_attach(idle.get(), caller_context.get());
}

// ---- The task -----------------------------------------------------------------

struct task_data {
  std::shared_ptr<async_operation> operation;
};

void delete_task_data(gpointer data) {
  delete static_cast<task_data*>(data);
}

// Runs in the caller's context: the caller's callback, or, without one, the
// reader, so that the call's diagnostic lines are still written there.
void deliver(GObject* source, GAsyncResult* result, gpointer) {
  auto* data = static_cast<task_data*>(g_task_get_task_data(G_TASK(result)));
  async_operation& operation = *data->operation;
  operation.outcome_known.load(std::memory_order_acquire);
  if (operation.callback != nullptr)
    operation.callback(source, result, operation.user_data);
  else if (!operation.cancelled)
    operation.drop();
}

}  // namespace

void start_operation(std::shared_ptr<async_operation> operation, const async_request& async,
                     gpointer source_tag) {
  operation->callback = async.callback;
  operation->user_data = async.user_data;
  operation->prepare();
  task_ptr task{g_task_new(nullptr, async.cancellable, deliver, nullptr)};
  g_task_set_source_tag(task.get(), source_tag);
  // The outcome decides: a cancel that comes after it is known changes nothing.
  g_task_set_check_cancellable(task.get(), FALSE);
  g_task_set_task_data(task.get(), new task_data{operation}, delete_task_data);
  auto driver =
      std::make_shared<operation_driver>(std::move(operation), std::move(task), async.cancellable);
  driver->begin();
}

void out_of_memory_in_async_call() noexcept {
  g_error("libtarsel: out of memory while starting an asynchronous call");
}

bool run_on_library_thread(std::function<void()> work) {
  dispatcher* library_thread = dispatcher::get();
  if (library_thread == nullptr) return false;
  library_thread->post(std::move(work));
  return true;
}

GMainContext* library_thread_context() {
  dispatcher* library_thread = dispatcher::get();
  return library_thread != nullptr ? library_thread->context() : nullptr;
}

async_operation* operation_of(GAsyncResult* result, gpointer source_tag) {
  if (result == nullptr || !g_task_is_valid(result, nullptr) ||
      g_task_get_source_tag(G_TASK(result)) != source_tag)
    return nullptr;
  auto* data = static_cast<task_data*>(g_task_get_task_data(G_TASK(result)));
  return data != nullptr ? data->operation.get() : nullptr;
}

}  // namespace tarsel::internal
