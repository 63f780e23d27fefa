// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common/dbus_call.hpp"

#include "common/call_frame.hpp"
#include "common/diagnostic.hpp"

#include <cstring>
#include <string_view>

namespace tarsel::internal {
namespace {

using message_ptr = object_ptr<GDBusMessage>;

constexpr const char* bus_daemon_name = "org.freedesktop.DBus";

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

call_outcome timed_out_call() {
  call_outcome outcome;
  outcome.error.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timeout was reached"));
  return outcome;
}

// The reply's body or its error.
call_outcome take_reply(GDBusMessage* reply, GError* send_error) {
  call_outcome outcome;
  if (reply == nullptr) {
    outcome.error.reset(send_error);
  } else if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
    GError* reply_error = nullptr;
    g_dbus_message_to_gerror(reply, &reply_error);
    outcome.error.reset(reply_error);
  } else if (GVariant* body = g_dbus_message_get_body(reply)) {
    outcome.reply.reset(g_variant_ref(body));
  }
  return outcome;
}

struct sent_call {
  message_ptr reply;
  call_outcome outcome;
  bool connection_lost = false;
};

// Sends the call in its place and waits for the reply. The wait for the
// place counts toward the call's time-out.
sent_call send_call(const bus_request& request, GVariant* arguments, slot_outcome& place,
                    steady_clock::time_point started) {
  sent_call sent;
  int timeout_ms = -1;
  if (place.waited) {
    timeout_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      started + bus_default_timeout - steady_clock::now())
                                      .count());
    if (timeout_ms <= 0) {
      sent.outcome = timed_out_call();
      return sent;
    }
  }
  message_ptr message{g_dbus_message_new_method_call(request.bus_name, request.object_path,
                                                     request.interface, request.member)};
  if (arguments != nullptr) g_dbus_message_set_body(message.get(), arguments);
  GError* send_error = nullptr;
  sent.reply.reset(g_dbus_connection_send_message_with_reply_sync(
      place.slot.connection(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, timeout_ms, nullptr,
      nullptr, &send_error));
  sent.outcome = take_reply(sent.reply.get(), send_error);
  const call_end end = how_it_ended(sent.reply.get(), sent.outcome.error.get());
  sent.connection_lost = end == call_end::closed;
  place.slot.settle(end);
  place.slot = call_slot{};
  return sent;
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
  variant_ptr owned_arguments{arguments != nullptr ? g_variant_ref_sink(arguments) : nullptr};
  // GLib would refuse such a path with a critical and no error.
  if (!g_variant_is_object_path(request.object_path)) {
    text_ptr reason{g_strdup_printf("invalid object path '%s'", request.object_path)};
    return refuse_call(reason.get(), error);
  }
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
    if (!place.slot) {
      if (!place.refusal.empty()) return refuse_call(place.refusal.c_str(), error);
      return timed_out_call();
    }
    sent_call sent = send_call(request, owned_arguments.get(), place, started);
    if (sent.connection_lost && attempt == 0) continue;
    if (sent.outcome.error && sent.reply && is_failed_activation(sent.reply.get()))
      return refuse_call(sent.outcome.error->message, error);
    return std::move(sent.outcome);
  }
}

variant_ptr child_at(GVariant* value, gsize index) {
  if (value == nullptr || !g_variant_is_container(value) || index >= g_variant_n_children(value))
    return nullptr;
  return adopt_variant(g_variant_get_child_value(value, index));
}

GVariant* to_variant(int_array array) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < array.count; ++i) g_variant_builder_add(&builder, "i", array.values[i]);
  return g_variant_builder_end(&builder);
}

}  // namespace tarsel::internal
