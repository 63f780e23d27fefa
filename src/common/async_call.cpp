// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/async_call.hpp"

#include <algorithm>
#include <deque>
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

// One recorded call on its way: waiting for a connection or a place, sent,
// or done.
struct pending_call {
  operation_driver* driver = nullptr;
  std::size_t index = 0;
  int attempt = 0;
  connection_request request;
  slot_waiter waiter;
  bool waiting = false;
  bool in_setup_line = false;
  bool sent = false;
  // Sent and past its time: cancelled through `cancel_sent`, its outcome is
  // GDBus's time-out, as a blocking call would get.
  bool timed_out_sent = false;
  cancellable_ptr cancel_sent;
  bool done = false;
  std::optional<std::multimap<steady_clock::time_point, pending_call*>::iterator> timer;
};

// The library's thread for calls that have no thread waiting for them. The
// replies of its calls come to its own context, so that nothing of the
// library's depends on whether the caller runs its context, and GDBus's
// time-out sources stay off the caller's context.
class dispatcher {
 public:
  static dispatcher* get();

  // Runs `work` on the library's thread, later.
  void post(std::function<void()> work);
  // On the library's thread: the oldest work posted.
  void run_posted();
  GMainContext* context() const { return context_.get(); }

  // The waits of calls for a connection or a place end here at their
  // deadline, with one timer for all of them.
  void watch(pending_call* call, steady_clock::time_point deadline);
  void unwatch(pending_call* call);

  // Cancellables for sent calls, used again: making one per call cost more
  // than the time-out sources they replace.
  cancellable_ptr take_cancellable();
  void give_back(cancellable_ptr cancellable);

  // The calls that wait for the connection's set-up, in the order they came:
  // once it is up they ask for a place in that order, before any call that
  // came after them (whose own ask may run before their wakes).
  std::deque<pending_call*> setup_line;
  void leave_setup_line(pending_call* call);

 private:
  dispatcher();
  void arm();
  static gboolean on_timer(gpointer self);

  main_context_ptr context_{g_main_context_new()};
  // Work posted from any thread, under a lock of the library's own so that
  // the hand-over is one that ThreadSanitizer sees.
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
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

  // In the caller's thread: the first round, then the calls go to the
  // library's thread. Never completes the task before returning to GLib's
  // idle (g_task_return_* from here is queued, not run).
  void begin();

  void advance(pending_call* call);
  // Asks the library's connection for a place for `call`, now.
  void ask(pending_call* call);
  void timed_out(pending_call* call);
  void cancel();

 private:
  // Records the calls of the next round; true if there are any.
  bool record_round();
  void start_round();
  void send(pending_call* call, slot_outcome place);
  static void on_reply(GObject* source, GAsyncResult* result, gpointer data);
  void call_done(pending_call* call);
  void complete();
  void refuse_all_new(const char* reason);

  std::shared_ptr<async_operation> operation_;
  task_ptr task_;
  cancellable_ptr cancellable_;
  gulong cancel_handler_ = 0;
  std::vector<std::unique_ptr<pending_call>> calls_;
  std::size_t outstanding_ = 0;
  bool completed_ = false;
  // The driver keeps itself until it completes: its calls wait with no one
  // else holding it.
  std::shared_ptr<operation_driver> keep_alive_;
};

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
  std::thread{[context] {
    g_main_context_push_thread_default(context);
    for (;;) g_main_context_iteration(context, TRUE);
  }}.detach();
}

// One idle source per post, each running the oldest work waiting: the order
// of the posts is kept.
gboolean run_work(gpointer self) {
  static_cast<dispatcher*>(self)->run_posted();
  return G_SOURCE_REMOVE;
}

void dispatcher::run_posted() {
  std::function<void()> work;
  {
    const std::lock_guard lock{posted_mutex_};
    if (posted_.empty()) return;
    work = std::move(posted_.front());
    posted_.pop_front();
  }
  work();
}

void dispatcher::post(std::function<void()> work) {
  {
    const std::lock_guard lock{posted_mutex_};
    posted_.push_back(std::move(work));
  }
  source_ptr idle{g_idle_source_new()};
  g_source_set_callback(idle.get(), run_work, this, nullptr);
  g_source_attach(idle.get(), context_.get());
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
  if (spare_cancellables_.size() >= static_cast<std::size_t>(calls_in_flight_limit)) return;
  g_cancellable_reset(cancellable.get());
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
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(earliest - steady_clock::now());
  timer_.reset(
      g_timeout_source_new(static_cast<guint>(std::max<decltype(wait.count())>(wait.count(), 0))));
  timer_at_ = earliest;
  g_source_set_callback(timer_.get(), on_timer, this, nullptr);
  g_source_attach(timer_.get(), context_.get());
}

void dispatcher::leave_setup_line(pending_call* call) {
  if (!call->in_setup_line) return;
  std::erase(setup_line, call);
  call->in_setup_line = false;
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

void on_cancelled(GCancellable*, gpointer data) {
  std::weak_ptr<operation_driver> driver = *static_cast<std::weak_ptr<operation_driver>*>(data);
  dispatcher::get()->post([driver] {
    if (auto alive = driver.lock()) alive->cancel();
  });
}

void delete_weak_driver(gpointer data) {
  delete static_cast<std::weak_ptr<operation_driver>*>(data);
}

bool operation_driver::record_round() {
  const std::size_t known = operation_->recording.size();
  operation_->record();
  return operation_->recording.size() > known;
}

void operation_driver::refuse_all_new(const char* reason) {
  for (std::size_t i = 0; i < operation_->recording.size(); ++i)
    if (!operation_->recording.at(i).known) operation_->recording.refuse(i, reason);
}

void operation_driver::begin() {
  if (cancellable_ && g_cancellable_is_cancelled(cancellable_.get())) {
    operation_->cancelled = true;
    complete();
    return;
  }
  if (!record_round()) {
    complete();
    return;
  }
  const char* refusal = forked_child_refusal();
  dispatcher* library_thread = refusal == nullptr ? dispatcher::get() : nullptr;
  if (library_thread == nullptr) {
    // Nothing can be sent from here: every call the body makes is refused.
    const char* reason = refusal != nullptr ? refusal : "no thread to make the call with";
    do refuse_all_new(reason);
    while (record_round());
    complete();
    return;
  }
  if (cancellable_) {
    cancel_handler_ = g_cancellable_connect(cancellable_.get(), G_CALLBACK(on_cancelled),
                                            new std::weak_ptr<operation_driver>{weak_from_this()},
                                            delete_weak_driver);
  }
  keep_alive_ = shared_from_this();
  library_thread->post([self = shared_from_this()] { self->start_round(); });
}

void operation_driver::start_round() {
  if (completed_) return;
  std::vector<pending_call*> round;
  for (std::size_t i = calls_.size(); i < operation_->recording.size(); ++i) {
    auto call = std::make_unique<pending_call>();
    call->driver = this;
    call->index = i;
    call->request = {operation_->started + bus_default_timeout,
                     steady_clock::now() + bus_default_timeout, true};
    std::weak_ptr<operation_driver> weak = weak_from_this();
    pending_call* raw = call.get();
    call->waiter.wake = [weak, raw] {
      dispatcher::get()->post([weak, raw] {
        if (auto alive = weak.lock()) alive->advance(raw);
      });
    };
    round.push_back(raw);
    calls_.push_back(std::move(call));
    ++outstanding_;
  }
  // The round ends only once each of its calls is done, so none of these is
  // touched by the next round.
  for (pending_call* call : round) advance(call);
}

void operation_driver::advance(pending_call* call) {
  if (call->done || call->sent) return;
  dispatcher* library_thread = dispatcher::get();
  if (completed_) {
    // Cancelled meanwhile: a place it was given goes on.
    library_thread->leave_setup_line(call);
    withdraw_waiter(call->waiter);
    call->done = true;
    return;
  }
  std::deque<pending_call*>& line = library_thread->setup_line;
  if (call->in_setup_line) {
    // Woken: the set-up ended; the line asks in its order.
    while (!line.empty()) {
      pending_call* first = line.front();
      line.pop_front();
      first->in_setup_line = false;
      // The ask may end its operation.
      const std::shared_ptr<operation_driver> owner = first->driver->shared_from_this();
      owner->ask(first);
      if (first->in_setup_line) break;  // still setting up: the rest waits too
    }
    return;
  }
  if (!line.empty()) {
    call->waiting = true;
    call->in_setup_line = true;
    line.push_back(call);
    library_thread->watch(call, call->request.setup_deadline);
    return;
  }
  ask(call);
}

void operation_driver::ask(pending_call* call) {
  if (call->done || call->sent) return;
  if (completed_) {
    withdraw_waiter(call->waiter);
    call->done = true;
    return;
  }
  dispatcher* library_thread = dispatcher::get();
  slot_outcome place;
  if (!try_take_call_slot(call->request, call->waiter, &place)) {
    call->waiting = true;
    if (call->waiter.awaiting_setup && !call->in_setup_line) {
      call->in_setup_line = true;
      library_thread->setup_line.push_front(call);
    }
    library_thread->watch(call, call->waiter.awaiting_setup ? call->request.setup_deadline
                                                            : call->request.slot_deadline);
    return;
  }
  call->waiting = false;
  library_thread->unwatch(call);
  if (!place.slot) {
    if (!place.refusal.empty())
      operation_->recording.refuse(call->index, place.refusal);
    else
      operation_->recording.settle(call->index, {timed_out_call()});
    call_done(call);
    return;
  }
  send(call, std::move(place));
}

void operation_driver::timed_out(pending_call* call) {
  if (call->done) return;
  if (call->sent) {
    call->timed_out_sent = true;
    g_cancellable_cancel(call->cancel_sent.get());
    return;
  }
  if (!call->waiting) return;
  const bool for_setup = call->waiter.awaiting_setup || call->in_setup_line;
  dispatcher::get()->leave_setup_line(call);
  withdraw_waiter(call->waiter);
  call->waiting = false;
  if (for_setup)
    operation_->recording.refuse(call->index, "no answer from the system bus within 25 s");
  else
    operation_->recording.settle(call->index, {timed_out_call()});
  call_done(call);
}

void operation_driver::send(pending_call* call, slot_outcome place) {
  const std::optional<int> timeout_ms =
      call_timeout(place, call->request.slot_deadline - bus_default_timeout);
  if (!timeout_ms) {
    operation_->recording.settle(call->index, {timed_out_call()});
    call_done(call);
    return;
  }
  const recorded_call& recorded = operation_->recording.at(call->index);
  const bus_request request{recorded.bus_name, recorded.object_path.c_str(), recorded.interface,
                            recorded.member};
  message_ptr message = new_call_message(request, recorded.arguments.get());
  GDBusConnection* connection = place.slot.connection();
  call->sent = true;
  auto* context = new reply_context{shared_from_this(), call, std::move(place)};
  // Not the caller's cancellable: cancel() ends the operation on this thread,
  // and the reply, when it comes, frees the place. GDBus's own handling of a
  // cancel from the caller's thread races with the reply on this one (a
  // freed task), and its error would pass for the call's outcome. The call's
  // time is kept by the one timer of this thread, not by a time-out source
  // of GDBus's per call, which every pass of the loop would look at; at the
  // deadline the call's own cancellable, fired on this thread, ends it.
  call->cancel_sent = dispatcher::get()->take_cancellable();
  dispatcher::get()->watch(call, *timeout_ms < 0 ? steady_clock::now() + bus_default_timeout
                                                 : call->request.slot_deadline);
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
  read_reply read = call->timed_out_sent && reply == nullptr
                        ? read_reply{timed_out_call(), call_end::unanswered}
                        : read_call_reply(reply.get(), send_error);
  if (call->timed_out_sent && reply == nullptr) g_clear_error(&send_error);
  call->timed_out_sent = false;
  context->place.slot.settle(read.end);
  context->place.slot = call_slot{};
  operation_driver& driver = *context->driver;
  if (driver.completed_) {
    call->done = true;
    return;
  }
  // As the blocking call does: once more on a new connection.
  call->sent = false;
  if (read.end == call_end::closed && call->attempt++ == 0) {
    driver.advance(call);
    return;
  }
  driver.operation_->recording.settle(call->index, std::move(read));
  driver.call_done(call);
}

void operation_driver::call_done(pending_call* call) {
  call->done = true;
  --outstanding_;
  if (completed_ || outstanding_ > 0) return;
  if (record_round())
    start_round();
  else
    complete();
}

void operation_driver::cancel() {
  if (completed_) return;
  operation_->cancelled = true;
  for (auto& call : calls_) {
    if (call->done || !call->waiting) continue;
    dispatcher::get()->unwatch(call.get());
    dispatcher::get()->leave_setup_line(call.get());
    withdraw_waiter(call->waiter);
    call->waiting = false;
    call->done = true;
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
  if (cancel_handler_ != 0) {
    // Not from inside the handler: it only posts, on the canceller's thread.
    g_cancellable_disconnect(cancellable_.get(), cancel_handler_);
    cancel_handler_ = 0;
  }
  operation_->outcome_known.store(true, std::memory_order_release);
  operation_.reset();
  // The task returns, and its last reference goes, in the caller's context:
  // nothing of it is touched on two threads.
  GTask* task = task_.release();
  source_ptr idle{g_idle_source_new()};
  g_source_set_priority(idle.get(), g_task_get_priority(task));
  g_source_set_callback(idle.get(), return_task, task, nullptr);
  g_source_attach(idle.get(), g_task_get_context(task));
}

// ---- The task -----------------------------------------------------------------

struct task_data {
  std::shared_ptr<async_operation> operation;
};

void delete_task_data(gpointer data) {
  delete static_cast<task_data*>(data);
}

// Runs in the caller's context: the caller's callback, or, without one, the
// body once more so that its diagnostic lines are still written there.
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

void start_operation(std::shared_ptr<async_operation> operation, GCancellable* cancellable,
                     GAsyncReadyCallback callback, gpointer user_data, gpointer source_tag) {
  operation->callback = callback;
  operation->user_data = user_data;
  task_ptr task{g_task_new(nullptr, cancellable, deliver, nullptr)};
  g_task_set_source_tag(task.get(), source_tag);
  // The outcome decides: a cancel that comes after it is known changes nothing.
  g_task_set_check_cancellable(task.get(), FALSE);
  g_task_set_task_data(task.get(), new task_data{operation}, delete_task_data);
  auto driver =
      std::make_shared<operation_driver>(std::move(operation), std::move(task), cancellable);
  driver->begin();
}

async_operation* operation_of(GAsyncResult* result, gpointer source_tag) {
  if (result == nullptr || !g_task_is_valid(result, nullptr) ||
      g_task_get_source_tag(G_TASK(result)) != source_tag)
    return nullptr;
  auto* data = static_cast<task_data*>(g_task_get_task_data(G_TASK(result)));
  return data != nullptr ? data->operation.get() : nullptr;
}

}  // namespace tarsel::internal
