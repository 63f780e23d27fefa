// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_monitor.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tarsel::bench {

using clock_type = std::chrono::steady_clock;

// Written by GDBus's I/O thread, read by the caller.
struct bus_monitor::state {
  std::atomic<bool> published{false};
  std::string own_name;
  std::mutex lock;
  std::set<std::string> ignored;
  message_counts counts;
  // The member of each call not yet answered, by its sender and serial, so
  // that a reply is counted under the call it answers.
  std::map<std::pair<std::string, guint32>, std::string> unanswered;
  clock_type::time_point last_message = clock_type::now();
};

namespace {

// No message for this long: whatever the last calls set off has arrived.
constexpr auto quiet = std::chrono::milliseconds{300};
constexpr auto poll_interval = std::chrono::milliseconds{20};

// A std::string must not be built from a null pointer, so a missing header field becomes "?".
std::string text_of(const char* value) {
  return value != nullptr ? value : "?";
}

// Called with the state's lock held.
std::string kind_of(bus_monitor::state& state, GDBusMessage* message) {
  // A reply carries the caller's name as its destination and the call's serial as its reply
  // serial, the same pair under which the call was stored. Serials alone would clash, since each
  // connection numbers its own messages. A reply whose call is not in the map, such as one made
  // before the window, adds nothing to the kind.
  const auto answered = [&state, message]() -> std::string {
    auto call = state.unanswered.find({text_of(g_dbus_message_get_destination(message)),
                                       g_dbus_message_get_reply_serial(message)});
    if (call == state.unanswered.end()) return "";
    // Copied before the erase, which invalidates the iterator.
    std::string member = " to " + call->second;
    state.unanswered.erase(call);
    return member;
  };
  switch (g_dbus_message_get_message_type(message)) {
    case G_DBUS_MESSAGE_TYPE_METHOD_CALL: {
      const std::string member = text_of(g_dbus_message_get_member(message));
      // Within a window an entry leaves the map only through its reply, so a call that expects
      // none is not stored.
      if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0)
        state.unanswered[{text_of(g_dbus_message_get_sender(message)),
                          g_dbus_message_get_serial(message)}] = member;
      return "call " + member;
    }
    case G_DBUS_MESSAGE_TYPE_METHOD_RETURN:
      return "return" + answered();
    case G_DBUS_MESSAGE_TYPE_ERROR:
      return "error " + text_of(g_dbus_message_get_error_name(message)) + answered();
    case G_DBUS_MESSAGE_TYPE_SIGNAL:
      return "signal " + text_of(g_dbus_message_get_member(message));
    default:
      return "other";
  }
}

// What is addressed to the monitor itself (the reply to BecomeMonitor, the
// bus's signals to it) goes on to GDBus; the copies of everyone else's
// messages are counted and dropped, so that GDBus never answers them.
GDBusMessage* count_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                            gpointer data) {
  auto* state = static_cast<bus_monitor::state*>(data);
  if (!incoming) return message;
  if (!state->published.load()) return message;
  const char* destination = g_dbus_message_get_destination(message);
  {
    const std::lock_guard<std::mutex> hold{state->lock};
    if (destination != nullptr && state->own_name == destination) return message;
    if (state->ignored.contains(text_of(g_dbus_message_get_sender(message))) ||
        state->ignored.contains(text_of(destination))) {
      g_object_unref(message);
      return nullptr;
    }
    ++state->counts[kind_of(*state, message)];
    state->last_message = clock_type::now();
  }
  g_object_unref(message);
  return nullptr;
}

// GDBus calls the filter no more; taking the lock its last run released
// shows that to ThreadSanitizer too.
void free_state(gpointer data) {
  auto* state = static_cast<bus_monitor::state*>(data);
  { const std::lock_guard<std::mutex> hold{state->lock}; }
  delete state;
}

// Opens a separate connection instead of the process's shared one, because a monitor can no longer
// make calls. The message-bus flag makes GDBus register with the daemon, which gives the
// connection the unique name that the constructor reads.
internal::connection_ptr connect_to(const std::string& address) {
  GError* error = nullptr;
  internal::connection_ptr connection{g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error)};
  if (!connection) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"monitor connection failed: "} + owned->message);
  }
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  return connection;
}

void become_monitor(GDBusConnection* connection) {
  GError* error = nullptr;
  // An empty list of match rules asks for every message.
  internal::variant_ptr reply{
      g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                  g_variant_new("(@asu)", g_variant_new_strv(nullptr, 0), 0u),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)};
  if (!reply) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"BecomeMonitor failed: "} + owned->message);
  }
}

// Waits at least 300 ms from its own start, even if the last message is long past, since the
// effects of the latest calls may still be on their way. A message arriving 100 ms in moves the
// earliest return to 400 ms. There is no upper limit, so traffic on the bus has to have stopped.
void wait_for_quiet(bus_monitor::state& state) {
  const auto since = clock_type::now();
  for (;;) {
    // Sleeps without the lock, so that the filter can record messages meanwhile.
    std::this_thread::sleep_for(poll_interval);
    const auto now = clock_type::now();
    const std::lock_guard<std::mutex> hold{state.lock};
    if (now - std::max(since, state.last_message) >= quiet) return;
  }
}

}  // namespace

bus_monitor::bus_monitor(const std::string& address)
    : connection_{connect_to(address)}, state_{new state} {
  state_->own_name = g_dbus_connection_get_unique_name(connection_.get());
  // Published to GDBus's thread by this store: GLib's hand-over of the
  // filter's data is one ThreadSanitizer does not see.
  state_->published.store(true);
  filter_ = g_dbus_connection_add_filter(connection_.get(), count_message, state_, free_state);
  become_monitor(connection_.get());
}

// Closing first ends the flow of messages. Removing the filter then lets GDBus call free_state,
// after which state_ must not be touched.
bus_monitor::~bus_monitor() {
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  g_dbus_connection_remove_filter(connection_.get(), filter_);
}

void bus_monitor::start_window() {
  wait_for_quiet(*state_);
  const std::lock_guard<std::mutex> hold{state_->lock};
  state_->counts.clear();
  state_->unanswered.clear();
}

// Returns a copy taken under the lock. The counts are not reset, so a second call without
// start_window() still includes the earlier ones.
message_counts bus_monitor::end_window() {
  wait_for_quiet(*state_);
  const std::lock_guard<std::mutex> hold{state_->lock};
  return state_->counts;
}

message_counts bus_monitor::take() {
  const std::lock_guard<std::mutex> hold{state_->lock};
  return std::exchange(state_->counts, {});
}

void bus_monitor::ignore(const std::string& name) {
  const std::lock_guard<std::mutex> hold{state_->lock};
  state_->ignored.insert(name);
}

// The stable sort leaves equal counts in the map's order by name. With 100 calls, 100 messages of
// one kind and 50 of another give 1.500 in total, then 1.000 and 0.500. If calls is 0 every figure
// is 0.000, and empty counts give "0.000 ()".
std::string describe_per_call(const message_counts& counts, long calls) {
  std::vector<std::pair<std::string, long>> kinds{counts.begin(), counts.end()};
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  long total = 0;
  for (const auto& kind : kinds) total += kind.second;
  const auto per_call = [calls](long count) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f",
                  calls > 0 ? static_cast<double>(count) / static_cast<double>(calls) : 0.0);
    return std::string{text};
  };
  std::string described = per_call(total) + " (";
  for (size_t i = 0; i < kinds.size(); ++i)
    described += (i > 0 ? ", " : "") + kinds[i].first + " " + per_call(kinds[i].second);
  return described + ")";
}

}  // namespace tarsel::bench
