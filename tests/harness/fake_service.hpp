// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A scriptable fake of the controller and logic services on the private test
// bus (see test_bus.hpp; a fake needs the bus of the test main).
//
//   fake_service corvane;                      // owns "com.nofa.Corvane"
//   fake_service logic{{"com.nofa.Tarsel"}};   // or any list of names
//
//   corvane.on("/com/nofa/Corvane/led/3", "com.nofa.Corvane.Common", "GetIntensity",
//              reply_value(g_variant_new("(i)", 42)));
//   corvane.on_get_property("/com/nofa/Corvane/led/0", "com.nofa.Corvane.Common",
//                           "CardDetected", reply_corvane_error(6), times::once);
//   ... call the library, e.g. ts_set_intensity("led3", 7, &error) ...
//   std::vector<recorded_call> sent = corvane.calls();
//   EXPECT_EQ(sent.at(0).printed, "(7,)");  // g_variant_print, types where not implied
//
// The constructor returns once the fake owns all its names; the destructor
// releases them, closes the fake's connection and joins its thread.
//
// Every method call to the fake's names is answered, whatever its object path,
// interface and member, by the rule that matches it best:
//  - a rule's path, interface and member each match exactly, or any value when
//    given as "*"; a property rule (on_get_property / on_set_property) also
//    requires the first two arguments of Properties.Get / Set to be its owning
//    interface and property name;
//  - the property filter counts most, then an exact path, interface, member;
//    between equally specific rules the one added last wins;
//  - a times::once rule is dropped after its first match, so it can shadow an
//    older rule for one call.
// With no matching rule, Properties.GetAll answers an empty (a{sv}) (proxies
// that load properties ask for it when they are created), Introspect an empty
// node, and anything else the error org.freedesktop.DBus.Error.UnknownMethod.
//
// Calls are recorded before they are answered, so once a synchronous call of
// the library has returned, calls() already holds everything it sent.
//
// After test_run_bus::stop() the fake is disconnected for good: destroy it and
// create a new one after test_run_bus::start(). The same holds after vanish().
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::test {

// A GVariant reference shared between copies; never floating.
using shared_variant = std::shared_ptr<GVariant>;

// Takes over a floating (or owned) reference; nullptr stays nullptr.
shared_variant adopt_variant(GVariant* value);

// Signals the fake emits on the called object: `count` copies of
// interface.member with `body` (a tuple).
struct signal_burst {
  std::string interface;
  std::string member;
  shared_variant body;
  int count = 0;
};

// What the fake does with a call a rule matches. Build it with the reply_*
// functions, vanish() and no_reply().
struct reply {
  enum class action { send_value, send_error, vanish, ignore };
  action what = action::send_value;
  shared_variant body;  // send_value: the reply's tuple
  std::string error_name;
  std::string error_message;
  std::chrono::milliseconds delay{0};  // waited before the action
  signal_burst burst;                  // emitted before the delay
};

// Replies with the tuple (any tuple type, "()" included). Takes the floating
// reference; throws std::invalid_argument if the value is not a tuple.
reply reply_value(GVariant* tuple);

// Replies with an empty body; the caller receives "()".
reply reply_empty();

// Replies with a D-Bus error; throws std::invalid_argument for a name that is
// not a valid error name.
reply reply_dbus_error(std::string name, std::string message);

// Replies with the error name under which GDBus sends a GError of a domain that
// has no registered D-Bus name, so that the caller's GDBus decodes it back into
// that domain (quark of `domain`) and code.
reply reply_gerror(std::string_view domain, int code, std::string message);

// reply_gerror in the controller's domain, "corvane-error-quark".
reply reply_corvane_error(int code, std::string message = "error of the fake controller");

// The same reply, sent after `delay` without holding up other calls.
reply reply_delayed(std::chrono::milliseconds delay, reply then);

// The same reply, after the fake has emitted the burst on the called object
// (and sent it on to the bus, a hundred signals at a time, so that the fake
// itself holds few of them at once).
reply reply_after_signals(signal_burst burst, reply then);

// Closes the fake's connection instead of replying; the caller gets the bus's
// error for a peer that went away, and the fake's names become unowned.
reply vanish();

// Never answers; the caller runs into its own timeout.
reply no_reply();

// "org.gtk.GDBus.UnmappedGError.Quark._" + domain escaped as GDBus does
// (letters and digits kept, any other byte as _ and two lowercase hex digits)
// + ".Code" + code.
std::string unmapped_gerror_name(std::string_view domain, int code);

enum class times { always, once };

struct recorded_call {
  std::string sender;  // the caller's unique name
  std::string path;
  std::string interface;  // empty if the call named none
  std::string member;
  shared_variant body;    // never null: "()" for a call without arguments
  std::string signature;  // the body's type, e.g. "(ss)"
  std::string printed;    // g_variant_print with types, e.g. "('led2', true)"
};

class fake_service {
 public:
  // Throws std::runtime_error if the private bus is not running or a name
  // cannot be owned (for instance because another fake owns it).
  explicit fake_service(std::vector<std::string> bus_names = {"com.nofa.Corvane"});
  ~fake_service();
  fake_service(const fake_service&) = delete;
  fake_service& operator=(const fake_service&) = delete;

  // `path` may be "*", as may `interface` and `member`.
  void on(std::string path, std::string interface, std::string member, reply response,
          times how_often = times::always);

  // Properties.Get (ss) / Set (ssv) on `path` for that property of
  // `owner_interface`.
  void on_get_property(std::string path, std::string owner_interface, std::string property,
                       reply response, times how_often = times::always);
  void on_set_property(std::string path, std::string owner_interface, std::string property,
                       reply response, times how_often = times::always);

  // What the callers sent, without the Properties.GetAll, Introspect and Peer
  // calls that creating a proxy makes.
  std::vector<recorded_call> calls() const;
  // Every method call, in the order of arrival.
  std::vector<recorded_call> all_calls() const;
  void clear_calls();

  // From now on every call is recorded and left unanswered, as by a service
  // that hangs.
  void answer_nothing();

  // Calls taken and not yet answered (a no_reply() call stays counted).
  std::size_t calls_in_flight() const;
  // The most calls asking the same (object, interface, member and
  // arguments) that were taken and not yet answered at one moment: 2 when a
  // caller asked again before its first answer came.
  std::size_t most_alike_calls_in_flight() const;

  // The fake's own unique name on the bus.
  std::string unique_name() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace tarsel::test
