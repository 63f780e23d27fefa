// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "watch/watched_fake.hpp"

#include <algorithm>

namespace tarsel::test {

// Gives the watch tests two handles on the fake device: calls sent over a separate connection,
// opened and closed for each call, and rounds of the watch, counted from the calls the fake has
// recorded. One helper takes a watch through its initial events, another steps it on by further
// rounds.
std::string light_path(int number) {
  return "/com/nofa/Corvane/led/" + std::to_string(number);
}

internal::connection_ptr connect_from_outside() {
  GError* error = nullptr;
  // The message bus flag makes GLib send the Hello that a bus expects before it routes any call
  // from a new connection.
  internal::connection_ptr connection{g_dbus_connection_new_for_address_sync(
      test_bus()->address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error)};
  EXPECT_TRUE(connection) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  return connection;
}

shared_variant call_from_outside(const char* destination, const char* path, const char* interface,
                                 const char* member) {
  const internal::connection_ptr connection = connect_from_outside();
  if (!connection) return nullptr;
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(connection.get(), destination, path, interface, member, nullptr,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(reply, nullptr) << interface << "." << member << ": "
                            << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  return adopt_variant(reply);
}

std::size_t WatchedFake::rounds_begun() const {
  const std::vector<recorded_call> calls = services_->calls();
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [](const auto& call) { return call.member == "GetAllLED"; }));
}

bool WatchedFake::run_rounds(recorded_watch& watch, std::size_t more) {
  // The target counts from the rounds already begun: with 3 begun and `more` = 2, the run ends
  // once the fifth inventory read is recorded.
  const std::size_t wanted = rounds_begun() + more;
  const bool ran = watch.run_until([&](const event_list&) { return rounds_begun() >= wanted; });
  watch.drain();
  return ran;
}

void WatchedFake::watch_initial_round(recorded_watch& watch) {
  // A failed ASSERT returns from this helper only; the calling test itself goes on.
  ASSERT_TRUE(watch.made());
  ASSERT_TRUE(watch.run_until(has_at_least(initial_events)))
      << ::testing::PrintToString(watch.events());
}

}  // namespace tarsel::test
