// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "harness/fake_service.hpp"

#include "common/glib_handles.hpp"
#include "harness/test_bus.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tarsel::test {
namespace {

using internal::connection_ptr;
using internal::error_ptr;
using internal::main_context_ptr;
using internal::text_ptr;
using message_ptr = internal::object_ptr<GDBusMessage>;
using source_ptr = internal::handle<GSource, g_source_unref>;

constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
constexpr const char* introspectable_interface = "org.freedesktop.DBus.Introspectable";
constexpr const char* peer_interface = "org.freedesktop.DBus.Peer";
// Numbers of the bus's RequestName call. With this flag the bus refuses a name that is taken
// instead of putting the fake in a queue for it, so own() learns the outcome from the one reply.
constexpr guint32 name_flag_do_not_queue = 4;
constexpr guint32 name_reply_primary_owner = 1;
constexpr guint32 name_reply_already_owner = 4;

std::string text_of(const char* text) {
  return text != nullptr ? text : "";
}

bool field_matches(const std::string& wanted, const std::string& actual) {
  return wanted == "*" || wanted == actual;
}

// True if the body starts with two strings equal to the given ones.
bool starts_with_strings(GVariant* body, const std::string& first, const std::string& second) {
  // Get has the body type "(ss)" and Set has "(ssv)", and both pass. The check has to come first,
  // because asking a tuple for a child it does not have is an error in GLib.
  if (!g_str_has_prefix(g_variant_get_type_string(body), "(ss")) return false;
  internal::variant_ptr first_child{g_variant_get_child_value(body, 0)};
  internal::variant_ptr second_child{g_variant_get_child_value(body, 1)};
  return first == g_variant_get_string(first_child.get(), nullptr) &&
         second == g_variant_get_string(second_child.get(), nullptr);
}

// These are the calls that fake_service::calls() hides. Get and Set on the properties interface
// are not among them, so tests still see a client's reads and writes of single properties.
bool made_by_proxy_setup(const recorded_call& call) {
  return (call.interface == properties_interface && call.member == "GetAll") ||
         call.interface == introspectable_interface || call.interface == peer_interface;
}

struct property_filter {
  std::string owner_interface;
  std::string property;
};

// What to answer and to which calls. `property` is set by on_get_property() and on_set_property()
// alone, and then the first two arguments of the call must match as well.
struct rule {
  std::string path;
  std::string interface;
  std::string member;
  std::optional<property_filter> property;
  reply response;
  times how_often;

  bool matches(const recorded_call& call) const {
    return field_matches(path, call.path) && field_matches(interface, call.interface) &&
           field_matches(member, call.member) &&
           (!property ||
            starts_with_strings(call.body.get(), property->owner_interface, property->property));
  }

  // The weights are powers of two, so one field outweighs all those after it together. A rule that
  // names just the path scores 4 and beats one that names interface and member, 2 + 1 = 3. A
  // property rule for any path scores 8 + 2 + 1 = 11 and beats a plain rule for Get on an exact
  // path, 4 + 2 + 1 = 7.
  int specificity() const {
    return (property ? 8 : 0) + (path != "*" ? 4 : 0) + (interface != "*" ? 2 : 0) +
           (member != "*" ? 1 : 0);
  }
};

reply default_reply(const recorded_call& call) {
  // Lets a client's proxy be set up without any rule: it is told of no properties, and below of an
  // empty node. The comma before the closing parenthesis is what makes GVariant text a tuple of
  // one. Calls on the Peer interface have no such default and get the error.
  if (call.interface == properties_interface && call.member == "GetAll")
    return reply_value(g_variant_new_parsed("(@a{sv} {},)"));
  if (call.interface == introspectable_interface && call.member == "Introspect")
    return reply_value(g_variant_new_parsed("('<node/>',)"));
  return reply_dbus_error(
      "org.freedesktop.DBus.Error.UnknownMethod",
      "the fake has no answer for " + call.interface + "." + call.member + " on " + call.path);
}

recorded_call record_of(GDBusMessage* message) {
  GVariant* body = g_dbus_message_get_body(message);
  // A message without a body is given the empty tuple, so that the signature, the printed text and
  // starts_with_strings() have a value to work on. Signature and text are filled in afterwards
  // because they are taken from that body.
  recorded_call call{
      .sender = text_of(g_dbus_message_get_sender(message)),
      .path = text_of(g_dbus_message_get_path(message)),
      .interface = text_of(g_dbus_message_get_interface(message)),
      .member = text_of(g_dbus_message_get_member(message)),
      .body =
          adopt_variant(body != nullptr ? g_variant_ref(body) : g_variant_new_tuple(nullptr, 0)),
      .signature = {},
      .printed = {},
  };
  call.signature = g_variant_get_type_string(call.body.get());
  // TRUE adds type annotations, so that 5 as an int32 and 5 as a uint32 print differently and
  // count as different calls in call_key().
  text_ptr printed{g_variant_print(call.body.get(), TRUE)};
  call.printed = printed.get();
  return call;
}

// Calls that ask the same: object, member and arguments.
std::string call_key(const recorded_call& call) {
  // The sender is left out: the same question from two connections counts as alike.
  return call.path + " " + call.interface + "." + call.member + " " + call.printed;
}

}  // namespace

// Takes over the caller's reference. A floating value, fresh from g_variant_new(), is sunk; any
// other is taken as it is, without a further reference, so the caller must own the one it passes.
shared_variant adopt_variant(GVariant* value) {
  if (value == nullptr) return nullptr;
  if (g_variant_is_floating(value)) g_variant_ref_sink(value);
  return shared_variant{value, g_variant_unref};
}

reply reply_value(GVariant* tuple) {
  // Adopted before the checks, so that a value refused by one of the exceptions below is released
  // too.
  shared_variant body = adopt_variant(tuple);
  if (!body || !g_variant_is_container(body.get()) ||
      g_variant_get_type_string(body.get())[0] != '(')
    throw std::invalid_argument("a reply body must be a tuple");
  // The D-Bus signature is the tuple's type without its parentheses.
  const std::string type = g_variant_get_type_string(body.get());
  // For "(sv)" the text checked is "sv". GVariant has types that D-Bus lacks, such as maybe types,
  // and they are refused here, where the rule is written, rather than when the answer is sent.
  if (!g_variant_is_signature(type.substr(1, type.size() - 2).c_str()))
    throw std::invalid_argument("a reply body must have a D-Bus type, not " + type);
  reply response;
  response.body = std::move(body);
  return response;
}

reply reply_empty() {
  return reply_value(g_variant_new_tuple(nullptr, 0));
}

reply reply_dbus_error(std::string name, std::string message) {
  // D-Bus error names follow the rules for interface names, so this check serves for them: a name
  // without a dot, such as "Failed", is refused.
  if (!g_dbus_is_interface_name(name.c_str()))
    throw std::invalid_argument("not a D-Bus error name: " + name);
  reply response;
  response.what = reply::action::send_error;
  response.error_name = std::move(name);
  response.error_message = std::move(message);
  return response;
}

// Spells a GError the way GDBus does when an error has no registered D-Bus name, so that GDBus on
// the caller's side can recover domain and code. "corvane-error-quark" with code 3 ends in
// "Quark._corvane_2derror_2dquark.Code3". The code must not be negative: reply_dbus_error() would
// refuse the minus sign.
std::string unmapped_gerror_name(std::string_view domain, int code) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string name = "org.gtk.GDBus.UnmappedGError.Quark._";
  for (const char character : domain) {
    // An underscore is not kept but written as _5f, since it introduces the escapes and would
    // otherwise be ambiguous.
    const bool kept = (character >= 'a' && character <= 'z') ||
                      (character >= 'A' && character <= 'Z') ||
                      (character >= '0' && character <= '9');
    if (kept) {
      name += character;
      continue;
    }
    // char may be signed; without the cast a byte above 0x7f could give a negative index into
    // hex_digits.
    const auto byte = static_cast<unsigned char>(character);
    name += '_';
    name += hex_digits[byte >> 4];
    name += hex_digits[byte & 0x0f];
  }
  return name + ".Code" + std::to_string(code);
}

reply reply_gerror(std::string_view domain, int code, std::string message) {
  return reply_dbus_error(unmapped_gerror_name(domain, code), std::move(message));
}

reply reply_corvane_error(int code, std::string message) {
  return reply_gerror("corvane-error-quark", code, std::move(message));
}

reply reply_delayed(std::chrono::milliseconds delay, reply then) {
  // Delays add up: 100 ms around a reply already delayed by 50 ms makes 150 ms. A burst, by
  // contrast, replaces the one set before.
  then.delay += delay;
  return then;
}

reply reply_after_signals(signal_burst burst, reply then) {
  then.burst = std::move(burst);
  return then;
}

reply vanish() {
  reply response;
  response.what = reply::action::vanish;
  return response;
}

// The call remains in the count of unanswered calls, so calls_in_flight() goes on including it.
reply no_reply() {
  reply response;
  response.what = reply::action::ignore;
  return response;
}

// The fake's thread owns the connection and runs its main context; the
// connection's filter (on GDBus's worker thread) only queues calls onto that
// context. Rules and records are shared with the test thread under `mutex`.
struct fake_service::state {
  std::vector<std::string> bus_names;
  std::string address;
  main_context_ptr context{g_main_context_new()};
  connection_ptr connection;
  // Stays 0 until connect() has added the filter, which is how shut_down() knows whether there is
  // one to remove.
  guint filter_id = 0;
  std::atomic<bool> filter_released{false};
  // Set from the thread that destroys the fake as well as from the fake's own, hence atomic.
  // `shut` is touched on the fake's thread alone and needs no such care.
  std::atomic<bool> stopping{false};
  bool shut = false;
  std::thread thread;

  // Guards the members from here down to `answering`; the test thread reads and changes them while
  // the fake is answering.
  mutable std::mutex mutex;
  std::vector<rule> rules;
  std::vector<recorded_call> calls;
  std::string unique_name;
  // Calls taken and not yet answered, by what they ask (see call_key), and
  // the most of one kind there were at once.
  std::map<std::string, std::size_t> unanswered;
  // A peak: it is not lowered when calls are answered, nor by clear_calls().
  std::size_t most_unanswered_alike = 0;
  bool answering = true;

  void run(std::promise<void> ready);
  void connect();
  void own(const std::string& name);
  void shut_down();

  void queue(GDBusMessage* message);
  void handle(GDBusMessage* message);
  reply record_and_choose(recorded_call call);
  void perform(const reply& response, GDBusMessage* message);
  void answered(GDBusMessage* message);
  void emit(const signal_burst& burst, GDBusMessage* call);
  void send(GDBusMessage* message, GDBusMessage* answer);
  void close_connection();

  void add_rule(rule added) {
    std::lock_guard lock{mutex};
    rules.push_back(std::move(added));
  }

  // A call waiting on the fake's context, with its reply when delayed.
  struct queued_message {
    state* owner;
    message_ptr message;
    reply response;
  };
  // GLib runs this whether the source has fired or is destroyed with the context, so a call that
  // was never handled still releases its message.
  static void free_queued(gpointer data) { delete static_cast<queued_message*>(data); }

  // Runs on GDBus's worker thread, so it only hands method calls over to the
  // fake's context and lets everything else through.
  static GDBusMessage* take_method_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                         gpointer user_data) {
    // What the fake sends must pass, or its answers would not leave. Incoming replies must pass
    // too, because the blocking calls to the bus in own() and shut_down() wait for them.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
      return message;
    // The filter owns the message it is given, and queue() takes that reference over. Returning
    // null tells GDBus that the message is used up, so GDBus does not answer the call itself.
    static_cast<state*>(user_data)->queue(message);
    return nullptr;
  }

  // Called, on any thread, once GDBus holds the filter's data no longer.
  static void release_filter(gpointer user_data) {
    auto* self = static_cast<state*>(user_data);
    // Set before the wakeup: shut_down() may be blocked in an iteration of the context, and must
    // find the flag true when it looks again.
    self->filter_released = true;
    g_main_context_wakeup(self->context.get());
  }
};

// The body of the fake's thread. `ready` is fulfilled once on either path: with a value when all
// names are owned, or with the exception, which the constructor rethrows. A failed start skips the
// loop but still goes through shut_down(), which clears away a connection that was only partly set
// up.
void fake_service::state::run(std::promise<void> ready) {
  g_main_context_push_thread_default(context.get());
  try {
    connect();
    ready.set_value();
  } catch (...) {
    stopping = true;
    ready.set_exception(std::current_exception());
  }
  while (!stopping) g_main_context_iteration(context.get(), TRUE);
  shut_down();
  g_main_context_pop_thread_default(context.get());
}

void fake_service::state::connect() {
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GError* failure = nullptr;
  connection.reset(
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &failure));
  error_ptr error{failure};
  if (!connection)
    throw std::runtime_error("the fake cannot connect to " + address + ": " +
                             (error ? error->message : "no reason given"));
  // Added before any name is requested, so that a call sent to one of the names meets the filter
  // from the start and is not answered by GDBus.
  filter_id =
      g_dbus_connection_add_filter(connection.get(), take_method_calls, this, release_filter);
  {
    std::lock_guard lock{mutex};
    unique_name = text_of(g_dbus_connection_get_unique_name(connection.get()));
  }
  for (const std::string& name : bus_names) own(name);
}

void fake_service::state::own(const std::string& name) {
  GError* failure = nullptr;
  internal::variant_ptr result{g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name.c_str(), name_flag_do_not_queue),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &failure)};
  error_ptr error{failure};
  // 0 is neither of the two accepted outcomes, so a call that failed outright ends in the
  // exception as well. An outcome of "already owner" comes up when bus_names lists a name twice.
  guint32 outcome = 0;
  if (result) g_variant_get(result.get(), "(u)", &outcome);
  if (outcome != name_reply_primary_owner && outcome != name_reply_already_owner)
    throw std::runtime_error("the fake cannot own " + name + ": " +
                             (error ? error->message : "the name has another owner"));
}

void fake_service::state::shut_down() {
  // Comes first because the loops below iterate the context, which may still hold queued calls and
  // due timers; handle() and the delayed answers see the flag and do nothing.
  shut = true;
  // After vanish() the connection is closed already and the bus has dropped its names, so there is
  // nothing to release.
  if (connection && !g_dbus_connection_is_closed(connection.get())) {
    // Released by round trips, so that the names are free for the next fake
    // as soon as this one is gone.
    for (const std::string& name : bus_names) {
      GVariant* released = g_dbus_connection_call_sync(
          connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, nullptr);
      if (released != nullptr) g_variant_unref(released);
    }
    close_connection();
  }
  if (connection && filter_id != 0) {
    g_dbus_connection_remove_filter(connection.get(), filter_id);
    // The filter's data is this object: wait until GDBus lets go of it.
    while (!filter_released) g_main_context_iteration(context.get(), TRUE);
  }
  // The fake's own reference goes before the last loop, which then lets go of those held by events
  // still queued.
  connection.reset();
  // Dispatches what GDBus queued here (such as the closed signal, which holds
  // the connection); calls still queued are dropped unanswered.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
}

void fake_service::state::close_connection() {
  GError* failure = nullptr;
  g_dbus_connection_close_sync(connection.get(), nullptr, &failure);
  error_ptr ignored{failure};
}

// Runs on GDBus's worker thread and takes over the reference to the message. Idle sources of equal
// priority run in the order they were attached, so calls are handled in the order they came.
void fake_service::state::queue(GDBusMessage* message) {
  source_ptr source{g_idle_source_new()};
  g_source_set_callback(
      source.get(),
      [](gpointer data) {
        auto* queued = static_cast<queued_message*>(data);
        queued->owner->handle(queued->message.get());
        return G_SOURCE_REMOVE;
      },
      new queued_message{this, message_ptr{message}, {}}, free_queued);
  // The context keeps its own reference to the source, so the handle may drop its own on return.
  g_source_attach(source.get(), context.get());
}

void fake_service::state::handle(GDBusMessage* message) {
  if (shut) return;
  // The call is recorded before anything is sent, so a test that has seen a signal or an answer
  // finds the call in calls(). The burst then goes out at once, ahead of any delay, which holds
  // back just the answer.
  reply response = record_and_choose(record_of(message));
  emit(response.burst, message);
  if (response.delay.count() <= 0) {
    perform(response, message);
    return;
  }
  const auto delay = static_cast<guint>(response.delay.count());
  response.delay = std::chrono::milliseconds{0};
  // A timer rather than a sleep, so that the fake goes on taking and answering other calls while
  // this one waits.
  source_ptr source{g_timeout_source_new(delay)};
  g_source_set_callback(
      source.get(),
      [](gpointer data) {
        auto* queued = static_cast<queued_message*>(data);
        // A timer may fall due while shut_down() iterates the context; by then there may be no
        // connection to answer on.
        if (!queued->owner->shut) queued->owner->perform(queued->response, queued->message.get());
        return G_SOURCE_REMOVE;
      },
      new queued_message{this, message_ptr{static_cast<GDBusMessage*>(g_object_ref(message))},
                         std::move(response)},
      free_queued);
  g_source_attach(source.get(), context.get());
}

reply fake_service::state::record_and_choose(recorded_call call) {
  std::lock_guard lock{mutex};
  // Counted before a rule is looked for and before `answering` is checked, so calls that get no
  // answer are in the figures too.
  const std::size_t alike = ++unanswered[call_key(call)];
  most_unanswered_alike = std::max(most_unanswered_alike, alike);
  calls.push_back(call);
  // Returns before the rules are searched, so a rule meant for one use is not spent on a call that
  // stays unanswered.
  if (!answering) return no_reply();
  auto best = rules.end();
  for (auto candidate = rules.begin(); candidate != rules.end(); ++candidate) {
    if (!candidate->matches(call)) continue;
    // With >= the later of two equally specific rules wins, so a test can override an earlier
    // answer. If the later one is for a single use, the first call gets it and the next call falls
    // back to the earlier rule.
    if (best == rules.end() || candidate->specificity() >= best->specificity()) best = candidate;
  }
  if (best == rules.end()) return default_reply(call);
  // Copied before the erase, which destroys the rule that holds it.
  reply chosen = best->response;
  if (best->how_often == times::once) rules.erase(best);
  return chosen;
}

void fake_service::state::answered(GDBusMessage* message) {
  std::lock_guard lock{mutex};
  // The key is built afresh from the same message and so equals the one counted in
  // record_and_choose(). Entries that reach 0 are erased, which keeps the map to questions still
  // open.
  const auto counted = unanswered.find(call_key(record_of(message)));
  if (counted != unanswered.end() && --counted->second == 0) unanswered.erase(counted);
}

void fake_service::state::perform(const reply& response, GDBusMessage* message) {
  // Done before the answer is sent: a caller that has its answer in hand must not find its own
  // call still counted as in flight.
  if (response.what != reply::action::ignore) answered(message);
  switch (response.what) {
    case reply::action::send_value: {
      message_ptr answer{g_dbus_message_new_method_reply(message)};
      // A D-Bus message without arguments carries no body, so an empty tuple is left out.
      if (g_variant_n_children(response.body.get()) > 0)
        g_dbus_message_set_body(answer.get(), response.body.get());
      send(message, answer.get());
      break;
    }
    case reply::action::send_error: {
      message_ptr answer{g_dbus_message_new_method_error_literal(
          message, response.error_name.c_str(), response.error_message.c_str())};
      send(message, answer.get());
      break;
    }
    case reply::action::vanish:
      // Other calls still waiting are cut off too, and their counts stay in `unanswered`, since
      // just this one was taken off above.
      close_connection();
      break;
    case reply::action::ignore:
      break;
  }
}

void fake_service::state::emit(const signal_burst& burst, GDBusMessage* call) {
  constexpr int batch = 100;
  for (int sent = 0; sent < burst.count; ++sent) {
    GError* failure = nullptr;
    // With no destination the signal is a broadcast, and it comes from the object that was called.
    g_dbus_connection_emit_signal(connection.get(), nullptr, g_dbus_message_get_path(call),
                                  burst.interface.c_str(), burst.member.c_str(), burst.body.get(),
                                  &failure);
    error_ptr ignored{failure};
    // Flushes after the 100th signal, the 200th and so on, so that a large burst does not pile up
    // unsent. Of 250 signals the last 50 are not flushed here; they still go out ahead of the
    // answer, which is queued behind them.
    if (sent % batch == batch - 1) g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
  }
}

void fake_service::state::send(GDBusMessage* message, GDBusMessage* answer) {
  // A caller that set this flag expects no message back, so none is sent, although perform() has
  // already counted the call as answered.
  if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0) return;
  GError* failure = nullptr;
  g_dbus_connection_send_message(connection.get(), answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                 &failure);
  // Fails only once the connection is closed; the caller then gets the bus's
  // error instead.
  error_ptr ignored{failure};
}

fake_service::fake_service(std::vector<std::string> bus_names) : state_{std::make_unique<state>()} {
  test_run_bus* bus = test_bus();
  if (bus == nullptr || !bus->running())
    throw std::runtime_error("a fake service needs the running private bus of the test main");
  state_->bus_names = std::move(bus_names);
  state_->address = bus->address();
  std::promise<void> ready;
  std::future<void> started = ready.get_future();
  state_->thread =
      std::thread([this, ready = std::move(ready)]() mutable { state_->run(std::move(ready)); });
  try {
    // Blocks until the fake's thread has connected and owns every name, so calls made after the
    // constructor reach the fake.
    started.get();
  } catch (...) {
    // The destructor does not run when the constructor throws, and destroying a std::thread that
    // has not been joined ends the program. The thread finishes by itself here, because run() sets
    // `stopping` on failure.
    state_->thread.join();
    throw;
  }
}

fake_service::~fake_service() {
  // Set before the wakeup, so that the loop, once woken, finds it true. The join keeps the state
  // alive until the thread has shut down, and the names are free when the destructor returns.
  state_->stopping = true;
  g_main_context_wakeup(state_->context.get());
  state_->thread.join();
}

void fake_service::on(std::string path, std::string interface, std::string member, reply response,
                      times how_often) {
  state_->add_rule(rule{.path = std::move(path),
                        .interface = std::move(interface),
                        .member = std::move(member),
                        .property = std::nullopt,
                        .response = std::move(response),
                        .how_often = how_often});
}

void fake_service::on_get_property(std::string path, std::string owner_interface,
                                   std::string property, reply response, times how_often) {
  state_->add_rule(
      rule{.path = std::move(path),
           .interface = properties_interface,
           .member = "Get",
           .property = property_filter{std::move(owner_interface), std::move(property)},
           .response = std::move(response),
           .how_often = how_often});
}

// Matches on interface and property name; the value being set plays no part in the choice and can
// be read from the recorded call.
void fake_service::on_set_property(std::string path, std::string owner_interface,
                                   std::string property, reply response, times how_often) {
  state_->add_rule(
      rule{.path = std::move(path),
           .interface = properties_interface,
           .member = "Set",
           .property = property_filter{std::move(owner_interface), std::move(property)},
           .response = std::move(response),
           .how_often = how_often});
}

// Returns a copy made under the lock, so the result does not change while the fake records further
// calls.
std::vector<recorded_call> fake_service::calls() const {
  std::lock_guard lock{state_->mutex};
  std::vector<recorded_call> sent;
  for (const recorded_call& call : state_->calls)
    if (!made_by_proxy_setup(call)) sent.push_back(call);
  return sent;
}

std::vector<recorded_call> fake_service::all_calls() const {
  std::lock_guard lock{state_->mutex};
  return state_->calls;
}

void fake_service::answer_nothing() {
  std::lock_guard lock{state_->mutex};
  // Applies to calls handled from now on. An answer already waiting for its delay is still sent,
  // and the fake has no way back to answering.
  state_->answering = false;
}

std::size_t fake_service::calls_in_flight() const {
  std::lock_guard lock{state_->mutex};
  std::size_t waiting = 0;
  // Sums over the different questions: two calls of one kind and one of another make 3.
  for (const auto& [key, count] : state_->unanswered) waiting += count;
  return waiting;
}

std::size_t fake_service::most_alike_calls_in_flight() const {
  std::lock_guard lock{state_->mutex};
  return state_->most_unanswered_alike;
}

void fake_service::clear_calls() {
  std::lock_guard lock{state_->mutex};
  // Clears the record alone: rules, the calls in flight and the peak of alike calls stay as they
  // are.
  state_->calls.clear();
}

std::string fake_service::unique_name() const {
  std::lock_guard lock{state_->mutex};
  return state_->unique_name;
}

}  // namespace tarsel::test
