// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/dbus_call.hpp"

#include "common/call_frame.hpp"
#include "common/diagnostic.hpp"

#include <cstring>
#include <optional>
#include <string_view>

namespace tarsel::internal {
namespace {

// Makes one D-Bus method call and turns what comes back into a call_outcome. call_bus takes over
// the arguments, then either lets an active call_recording answer or takes a slot on a connection,
// sends the message and waits. read_call_reply sorts the result into a reply, an error or a failed
// activation, and its end value decides whether call_bus tries once more. Recordings are found
// through a thread-local pointer and match calls by position alone, so a body that is run again
// must make the same calls in the same order.
constexpr const char* bus_daemon_name = "org.freedesktop.DBus";

// The sender is checked too, since a service may answer with an error of the same name. The name
// is matched as a prefix, so one ending in "Spawn." covers the whole family, Spawn.ChildExited for
// example.
bool is_error_of_bus(GDBusMessage* reply, std::string_view name) {
  const char* error_name = g_dbus_message_get_error_name(reply);
  const char* sender = g_dbus_message_get_sender(reply);
  return error_name != nullptr && sender != nullptr && std::strcmp(sender, bus_daemon_name) == 0 &&
         std::string_view{error_name}.starts_with(name);
}

// The bus could not start the service: it gave up on its program (the Spawn
// family) or on the program's claiming the name in time.
bool is_failed_activation(GDBusMessage* reply) {
  return is_error_of_bus(reply, "org.freedesktop.DBus.Error.Spawn.") ||
         is_error_of_bus(reply, "org.freedesktop.DBus.Error.TimedOut");
}

// An error reply still counts as answered, except the bus's own LimitsExceeded. Without a reply, a
// closed connection is kept apart from other failures because it is the one end that call_bus
// repeats.
call_end how_it_ended(GDBusMessage* reply, const GError* error) {
  if (error == nullptr) return call_end::answered;
  if (reply != nullptr) {
    return is_error_of_bus(reply, "org.freedesktop.DBus.Error.LimitsExceeded")
               ? call_end::over_limit
               : call_end::answered;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) return call_end::closed;
  return call_end::unanswered;
}

}  // namespace

call_request make_request(const char* bus_name, text_ptr object_path, const char* interface,
                          const char* member, GVariant* arguments) {
  call_request request;
  request.bus_name = bus_name;
  request.object_path = std::move(object_path);
  request.interface = interface;
  request.member = member;
  if (arguments != nullptr) request.arguments.reset(g_variant_ref_sink(arguments));
  return request;
}

call_result refused_call(std::string reason, bool quiet) {
  call_result result;
  result.refused = true;
  result.quiet = quiet;
  result.refusal = std::move(reason);
  return result;
}

call_result timed_out_call() {
  call_result result;
  result.error.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timeout was reached"));
  return result;
}

void refuse_call(const char* reason, GError** error) {
  TARSEL_DIAGNOSTIC("Failed to create proxy object (%s)", reason);
  tarsel_set_error(error, TARSEL_ERROR_PROXY);
}

bool report_refusal(const call_result& result, GError** error) {
  if (!result.refused) return false;
  if (result.quiet)
    tarsel_set_error(error, TARSEL_ERROR_PROXY);
  else
    refuse_call(result.refusal.c_str(), error);
  return true;
}

read_reply read_call_reply(GDBusMessage* reply, GError* send_error) {
  read_reply read;
  if (reply == nullptr) {
    read.result.error.reset(send_error);
  } else if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
    GError* reply_error = nullptr;
    g_dbus_message_to_gerror(reply, &reply_error);
    if (is_failed_activation(reply)) {
      // The line shows the bus's own words, without GDBus's name prefix.
      g_dbus_error_strip_remote_error(reply_error);
      read.result = refused_call(reply_error->message);
      g_error_free(reply_error);
    } else {
      read.result.error.reset(reply_error);
    }
  } else if (GVariant* body = g_dbus_message_get_body(reply)) {
    read.result.reply.reset(g_variant_ref(body));
  }
  read.end = how_it_ended(reply, read.result.error.get());
  return read;
}

message_ptr new_call_message(const call_request& request) {
  message_ptr message{g_dbus_message_new_method_call(request.bus_name, request.object_path.get(),
                                                     request.interface, request.member)};
  if (request.arguments) g_dbus_message_set_body(message.get(), request.arguments.get());
  return message;
}

bool judge_reply(read_reply& read, int attempt, call_result* result) {
  if (read.end == call_end::closed && attempt == 0) return false;
  *result = std::move(read.result);
  return true;
}

call_result result_without_slot(const slot_outcome& place) {
  if (!place.refusal.empty()) return refused_call(place.refusal);
  return timed_out_call();
}

connection_request request_for_call(steady_clock::time_point setup_deadline,
                                    steady_clock::time_point started, milliseconds timeout) {
  return {setup_deadline, started + timeout, timeout, !inside_diagnostic_handler()};
}

namespace {

// Sends the call in its place and waits for the reply, until the call's
// deadline.
// The reply of a call made by the blocking driver.
struct blocking_reply {
  message_ptr reply;
  GError* error = nullptr;
  bool done = false;
};

void on_blocking_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* outcome = static_cast<blocking_reply*>(data);
  outcome->reply.reset(g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source),
                                                                        result, &outcome->error));
  outcome->done = true;
}

// The calling thread's own context for its blocking calls, made once: GDBus's
// _sync form makes a context and a loop for each call. A call made while this
// thread already waits in it (from inside a log handler GLib runs there) gets
// a context of its own.
class blocking_context {
 public:
  blocking_context()
      : context_{in_use_ ? g_main_context_new() : g_main_context_ref(shared_context())},
        outer_{in_use_} {
    in_use_ = true;
    g_main_context_push_thread_default(context_.get());
  }
  ~blocking_context() {
    g_main_context_pop_thread_default(context_.get());
    in_use_ = outer_;
  }
  blocking_context(const blocking_context&) = delete;
  blocking_context& operator=(const blocking_context&) = delete;

  void wait_for(const blocking_reply& reply) {
    while (!reply.done) g_main_context_iteration(context_.get(), TRUE);
  }

 private:
  static GMainContext* shared_context() {
    thread_local const main_context_ptr context{g_main_context_new()};
    return context.get();
  }
  static thread_local bool in_use_;
  main_context_ptr context_;
  bool outer_;
};

thread_local bool blocking_context::in_use_ = false;

// Sends the call in its place and waits for the reply, until the call's
// deadline.
read_reply send_call(const call_request& request, slot_outcome& place,
                     steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
  if (left <= 0) return {timed_out_call(), call_end::answered};
  message_ptr message = new_call_message(request);
  blocking_reply outcome;
  {
    blocking_context context;
    g_dbus_connection_send_message_with_reply(
        place.slot.connection(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
        static_cast<int>(left), nullptr, nullptr, on_blocking_reply, &outcome);
    context.wait_for(outcome);
  }
  read_reply read = read_call_reply(outcome.reply.get(), outcome.error);
  place.slot.settle(read.end);
  place.slot = call_slot{};
  return read;
}

}  // namespace

call_result make_call(const call_request& request) {
  // The reply would need this very thread: the call would only wait out its
  // time, and stall every D-Bus call of the process meanwhile. No line: the
  // thread may be inside a log handler, where GLib takes a line as fatal.
  if (on_thread_that_cannot_wait())
    return refused_call("a blocking call cannot be made on this thread", true);
  call_frame* frame = call_frame::current();
  if (frame == nullptr) return refused_call("made outside a call");
  const connection_request wanted =
      request_for_call(frame->setup_deadline(), steady_clock::now(), frame->timeout());
  call_result result;
  for (int attempt = 0;; ++attempt) {
    slot_outcome place = take_call_slot(wanted);
    if (!place.slot) return result_without_slot(place);
    read_reply read = send_call(request, place, wanted.slot_deadline);
    if (judge_reply(read, attempt, &result)) return result;
  }
}

variant_ptr child_at(GVariant* value, gsize index) {
  // The container test must precede the count, because GLib accepts g_variant_n_children only on
  // containers.
  if (value == nullptr || !g_variant_is_container(value) || index >= g_variant_n_children(value))
    return nullptr;
  return adopt_variant(g_variant_get_child_value(value, index));
}

GVariant* to_variant(int_array array) {
  GVariantBuilder builder;
  // The fixed type "ai" lets a count of 0 produce a valid empty array. The result is floating, for
  // the enclosing tuple or variant to take over.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < array.count; ++i) g_variant_builder_add(&builder, "i", array.values[i]);
  return g_variant_builder_end(&builder);
}

}  // namespace tarsel::internal
