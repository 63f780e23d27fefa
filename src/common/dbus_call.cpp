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

call_outcome timed_out_call() {
  call_outcome outcome;
  // The error travels in the outcome and refused stays false, so a time-out reads as the call's
  // own error, with no diagnostic line.
  outcome.error.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timeout was reached"));
  return outcome;
}

read_reply read_call_reply(GDBusMessage* reply, GError* send_error) {
  read_reply read;
  if (reply == nullptr) {
    // Takes ownership of send_error, which GLib sets when it returns no reply.
    read.outcome.error.reset(send_error);
  } else if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
    GError* reply_error = nullptr;
    g_dbus_message_to_gerror(reply, &reply_error);
    read.outcome.error.reset(reply_error);
    read.failed_activation = is_failed_activation(reply);
    // The line shows the bus's own words, without GDBus's name prefix.
    if (read.failed_activation) g_dbus_error_strip_remote_error(read.outcome.error.get());
  } else if (GVariant* body = g_dbus_message_get_body(reply)) {
    // The message owns its body; the extra reference lets the outcome outlive the message.
    read.outcome.reply.reset(g_variant_ref(body));
  }
  read.end = how_it_ended(reply, read.outcome.error.get());
  return read;
}

message_ptr new_call_message(const bus_request& request, GVariant* arguments) {
  message_ptr message{g_dbus_message_new_method_call(request.bus_name, request.object_path,
                                                     request.interface, request.member)};
  // The message takes its own reference, so call_bus can put the same arguments into a second
  // message.
  if (arguments != nullptr) g_dbus_message_set_body(message.get(), arguments);
  return message;
}

std::optional<int> call_timeout(const slot_outcome& place, steady_clock::time_point started) {
  if (!place.waited) return -1;
  // A wait for the slot is charged to the call: after 10 s of waiting, at most 15000 ms remain. A
  // remainder below one millisecond truncates to 0 and counts as used up.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      started + bus_default_timeout - steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  return static_cast<int>(left.count());
}

namespace {

// Sends the call in its place and waits for the reply.
read_reply send_call(const bus_request& request, GVariant* arguments, slot_outcome& place,
                     steady_clock::time_point started) {
  const std::optional<int> timeout_ms = call_timeout(place, started);
  if (!timeout_ms) return {timed_out_call()};
  message_ptr message = new_call_message(request, arguments);
  GError* send_error = nullptr;
  message_ptr reply{g_dbus_connection_send_message_with_reply_sync(
      place.slot.connection(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, *timeout_ms, nullptr,
      nullptr, &send_error)};
  read_reply read = read_call_reply(reply.get(), send_error);
  place.slot.settle(read.end);
  // Emptied here, after settle has been told the end, so that place holds no slot while call_bus
  // goes on to refuse_call.
  place.slot = call_slot{};
  return read;
}

}  // namespace

call_outcome refuse_call(const char* reason, GError** error) {
  TARSEL_DIAGNOSTIC("Failed to create proxy object (%s)", reason);
  tarsel_set_error(error, TARSEL_ERROR_PROXY);
  call_outcome outcome;
  outcome.refused = true;
  return outcome;
}

call_outcome call_bus(const bus_request& request, GVariant* arguments, GError** error) {
  // Sinking the floating tuple first means that every return below releases it, refusals included,
  // and that it lasts for a second attempt.
  variant_ptr owned_arguments{arguments != nullptr ? g_variant_ref_sink(arguments) : nullptr};
  // GLib would refuse such a path with a critical and no error.
  if (!g_variant_is_object_path(request.object_path)) {
    text_ptr reason{g_strdup_printf("invalid object path '%s'", request.object_path)};
    return refuse_call(reason.get(), error);
  }
  // Asked before the frame is looked up, so a body under a recording needs no call_frame.
  if (call_recording* recording = call_recording::current())
    return recording->answer(request, std::move(owned_arguments), error);
  call_frame* frame = call_frame::current();
  if (frame == nullptr) return refuse_call("made outside a call", error);
  const auto started = steady_clock::now();
  const connection_request wanted{frame->setup_deadline(), started + bus_default_timeout,
                                  !inside_diagnostic_handler()};
  // A call whose connection closed before its answer goes once more, on a
  // new connection: the bus may have gone before the call was written, and
  // every call of the library's reads or sets a state, so a repeat is
  // harmless. With the bus still gone it fails as one that cannot reach the
  // service.
  for (int attempt = 0;; ++attempt) {
    slot_outcome place = take_call_slot(wanted);
    // Without a slot, a refusal text makes this a proxy error with a diagnostic line; an empty one
    // makes it a time-out.
    if (!place.slot) {
      if (!place.refusal.empty()) return refuse_call(place.refusal.c_str(), error);
      return timed_out_call();
    }
    read_reply read = send_call(request, owned_arguments.get(), place, started);
    // A connection that closes on the second attempt too falls through, and its error is returned
    // as the call's.
    if (read.end == call_end::closed && attempt == 0) continue;
    if (read.failed_activation) return refuse_call(read.outcome.error->message, error);
    return std::move(read.outcome);
  }
}

// ---- Recording ------------------------------------------------------------

namespace {
thread_local call_recording* active_recording = nullptr;
}  // namespace

call_recording* call_recording::current() {
  return active_recording;
}

call_recording::run::run(call_recording& recording) : recording_{recording} {
  // Each run counts from 0 again, which lines the body's calls up with the recorded ones.
  recording_.next_ = 0;
  outer_ = active_recording;
  active_recording = &recording_;
}

call_recording::run::~run() {
  active_recording = outer_;
}

call_outcome call_recording::answer(const bus_request& request, variant_ptr arguments,
                                    GError** error) {
  // In a first run, call 0 is recorded and refused. Once it is settled, the next run gets its
  // reply here and may go on to record call 1. A call recorded but not yet settled is refused
  // again without a second entry.
  const std::size_t index = next_++;
  if (index < calls_.size() && calls_[index]->known) {
    const recorded_call& known = *calls_[index];
    if (known.refused) return refuse_call(known.refusal.c_str(), error);
    call_outcome outcome;
    // The recording keeps its own reply and error and gives out a reference or a copy, since later
    // runs ask for them again.
    if (known.reply) outcome.reply.reset(g_variant_ref(known.reply.get()));
    if (known.error) outcome.error.reset(g_error_copy(known.error.get()));
    return outcome;
  }
  if (index >= calls_.size()) {
    recorded_call& added = *calls_.emplace_back(std::make_unique<recorded_call>());
    // Bus name, interface and member are kept as bare pointers, so their strings must outlive the
    // recording; the path is copied.
    added.bus_name = request.bus_name;
    added.object_path = request.object_path;
    added.interface = request.interface;
    added.member = request.member;
    added.arguments = std::move(arguments);
  }
  // Not made yet: the body takes it for a call that could not be made, and
  // what it does with that is thrown away.
  tarsel_set_error(error, TARSEL_ERROR_PROXY);
  call_outcome outcome;
  outcome.refused = true;
  return outcome;
}

// The index must be that of a recorded call. A failed activation keeps just its message, from
// which answer repeats the refusal.
void call_recording::settle(std::size_t index, read_reply read) {
  recorded_call& call = *calls_[index];
  call.known = true;
  if (read.failed_activation) {
    call.refused = true;
    call.refusal = read.outcome.error->message;
    return;
  }
  call.reply = std::move(read.outcome.reply);
  call.error = std::move(read.outcome.error);
}

void call_recording::refuse(std::size_t index, std::string reason) {
  recorded_call& call = *calls_[index];
  call.known = true;
  call.refused = true;
  call.refusal = std::move(reason);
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
