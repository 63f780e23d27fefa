// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Faults of the services and of the bus, each with the error the caller must
// see. That nothing leaks on these paths is shown by running the same tests
// under ASan and valgrind.
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"
#include "light_calls.hpp"
#include "scripted_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;

constexpr const char* common = "com.nofa.Corvane.Common";
constexpr const char* logic_interface = "com.nofa.Tarsel";
constexpr const char* logic_path = "/com/nofa/Tarsel";

// The pair a library call leaves behind. The error is held in an error_ptr, so a test that returns
// early still disposes of it.
struct outcome {
  int result;
  error_ptr error;
};

// Runs one call with a fresh error location. It starts at nullptr because GLib functions expect an
// empty location and warn when a second error is set over a first. Whatever is left there is
// wrapped at once, even if the call returned success.
outcome call(const std::function<int(GError**)>& invoke) {
  GError* error = nullptr;
  const int result = invoke(&error);
  return {result, error_ptr{error}};
}

// Every function that talks to a service.
std::vector<light_call> every_service_call() {
  // begin() and end() come from two separate calls, so every_light_call() must hand back a
  // reference to one lasting container. Returning it by value would pair iterators of two
  // different vectors. The same holds for every_device_call() below.
  std::vector<light_call> calls{every_light_call().begin(), every_light_call().end()};
  calls.insert(calls.end(), every_device_call().begin(), every_device_call().end());
  return calls;
}

class Faults : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but GoogleTest still runs TearDown, which
  // therefore checks the bus pointer before using it.
  void SetUp() override {
    if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
  }
  void TearDown() override {
    // A test that stopped the bus and failed leaves it running for the next.
    if (test_bus() != nullptr && !test_bus()->running()) test_bus()->start();
  }

  // The service sits in the caller's optional so that a test can decide when it goes away, by
  // reset() or by leaving a block. emplace() destroys a service still held before it builds the
  // new one.
  static void start_device(std::optional<fake_service>& services) {
    services.emplace(device_names());
    script_device(services.value(), 4);
  }
};

// Every service call with `light_id` fails: the controller's in the library's
// domain with `controller_code`, the logic service's with an error for which
// `logic_error_is_right` holds.
void expect_every_call_fails(const char* light_id, int controller_code,
                             const std::function<bool(const GError*)>& logic_error_is_right,
                             const char* situation) {
  for (const light_call& each : every_service_call()) {
    // The lambda binds the identifier, so that functions with different parameters can all be
    // driven through call(), which knows only about the error location.
    const outcome got = call([&](GError** e) { return each.invoke(light_id, e); });
    EXPECT_EQ(got.result, 0) << each.name << " " << situation;
    // ASSERT_NE returns from this helper alone: the functions after the failing one go unchecked,
    // while the test that called the helper carries on.
    ASSERT_NE(got.error, nullptr) << each.name << " " << situation;
    if (each.target == service::controller)
      EXPECT_TRUE(g_error_matches(got.error.get(), TARSEL_ERROR, controller_code))
          << each.name << " " << situation << ": " << describe(got.error.get());
    else
      EXPECT_TRUE(logic_error_is_right(got.error.get()))
          << each.name << " " << situation << ": " << describe(got.error.get());
  }
}

// The bus daemon itself sends this error when a call is addressed to a name that nobody owns and
// that it cannot start.
bool is_unknown_service(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
}

// The bus daemon sends this error in the callee's place when the callee disconnects while a reply
// is still owed.
bool is_missing_reply(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

// Used for the logic service when the bus itself is gone. No D-Bus error can arrive then, so even
// its functions report in the library's domain.
bool is_proxy_error(const GError* error) {
  return g_error_matches(error, TARSEL_ERROR, TARSEL_ERROR_PROXY);
}

TEST_F(Faults, ServicesNotRunningGiveInternalErrorOrTheBusErrorUnchanged) {
  // No fake_service exists in this test, so the bus is up but the service names have no owner.
  // Controller functions turn that into the library's internal error, while logic functions hand
  // the D-Bus error through.
  expect_every_call_fails("led3", TARSEL_ERROR_INTERNAL, is_unknown_service, "with no service");
  // Unreachable features count as present.
  EXPECT_EQ(ts_get_service_capability(), 0x7f);
}

// Finds a function by its listed name and returns a copy, which stays valid after the temporary
// list is gone.
light_call named(const std::string& name) {
  for (const light_call& each : every_service_call())
    if (name == each.name) return each;
  // A mistyped name in one of the tables throws, so the test using it fails instead of quietly
  // leaving the case out.
  throw std::invalid_argument("no function " + name);
}

// A fault scripted on one member, and a function whose call meets it.
struct fault_case {
  const char* path;
  const char* interface;
  const char* member;
  // Looked up with named(), so it must match a name listed by every_service_call().
  const char* function;
};

// Covers a plain getter, a setter, a property read, the inventory and the logic service. The
// property case is scripted on the Get method of the standard properties interface, because that
// is the call a property read puts on the bus.
const std::vector<fault_case>& fault_cases() {
  static const std::vector<fault_case> cases = {
      {"/com/nofa/Corvane/led/3", common, "GetIntensity", "ts_get_intensity"},
      {"/com/nofa/Corvane/led/3", common, "SetEnabled", "ts_set_enabled"},
      {"/com/nofa/Corvane/led/3", "org.freedesktop.DBus.Properties", "Get",
       "ts_get_manual_intensity"},
      {"/com/nofa/Corvane", common, "GetAllLED", "ts_get_light_info"},
      {logic_path, logic_interface, "ActivateLight", "ts_activate_light"},
  };
  return cases;
}

TEST_F(Faults, ServiceExitingDuringTheCallGivesAnErrorAndItsSuccessorIsReached) {
  for (const fault_case& each : fault_cases()) {
    const light_call function = named(each.function);
    {
      // Lives only in this inner block, so it is destroyed before the successor claims the same
      // names.
      fake_service services{device_names()};
      services.on(each.path, each.interface, each.member, vanish());
      const outcome got = call([&](GError** e) { return function.invoke("led3", e); });
      EXPECT_EQ(got.result, 0) << each.function;
      ASSERT_NE(got.error, nullptr) << each.function;
      // The same event shows up differently by target: the logic service's missing reply reaches
      // the caller as it is, the controller's becomes the library's internal error.
      if (function.target == service::logic)
        EXPECT_TRUE(is_missing_reply(got.error.get())) << describe(got.error.get());
      else
        EXPECT_TRUE(g_error_matches(got.error.get(), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
            << each.function << ": " << describe(got.error.get());
    }
    std::optional<fake_service> successor;
    start_device(successor);
    // The same function is called again in the same process, so success means that nothing kept
    // from the failed call ties the library to the service that left.
    const outcome again = call([&](GError** e) { return function.invoke("led3", e); });
    EXPECT_EQ(again.result, 1) << each.function
                               << " on the service started next: " << describe(again.error.get());
  }
}

TEST_F(Faults, SlowAnswersAreWaitedFor) {
  constexpr auto delay = 300ms;
  // The script lambdas capture this and the delay by reference. That holds because they are run
  // inside this test, while both are still alive.
  const std::string light = "/com/nofa/Corvane/led/3";
  struct slow_case {
    const char* function;
    std::function<void(fake_service&)> script;
    // Calls the function; true if it succeeded with the scripted answer.
    std::function<bool(GError**)> call_and_check;
  };
  const std::vector<slow_case> cases = {
      {"ts_get_intensity",
       [&](fake_service& f) {
         f.on(light, common, "GetIntensity",
              reply_delayed(delay, reply_value(g_variant_new("(i)", 42))));
       },
       [](GError** e) {
         // Starts at a value other than the scripted one, so a call that reports success without
         // writing its output still fails the check: 0 is not 42.
         int value = 0;
         return ts_get_intensity("led3", &value, e) == 1 && value == 42;
       }},
      {"ts_get_manual_intensity",
       [&](fake_service& f) {
         // The reply to a property read is a tuple holding a variant, so the number is written
         // (<7>,) and not (7,).
         f.on_get_property(light, common, "ManualSetIntensity",
                           reply_delayed(delay, reply_value(g_variant_new_parsed("(<7>,)"))));
       },
       [](GError** e) {
         int value = 0;
         return ts_get_manual_intensity("led3", &value, e) == 1 && value == 7;
       }},
      {"ts_set_enabled",
       [&](fake_service& f) {
         f.on(light, common, "SetEnabled", reply_delayed(delay, reply_empty()));
       },
       [](GError** e) { return ts_set_enabled("led3", TRUE, e) == 1; }},
      {"ts_get_light_info",
       [&](fake_service& f) {
         f.on("/com/nofa/Corvane", common, "GetAllLED",
              reply_delayed(delay, reply_value(g_variant_new("(s)", inventory_text().c_str()))));
       },
       [](GError** e) {
         TarselLightInfo* infos = nullptr;
         int count = 0;
         // Only a successful call is taken to have handed over an array. It is freed before the
         // count is compared, so a wrong count does not leak it.
         if (ts_get_light_info(&infos, &count, e) != 1) return false;
         ts_get_light_info_free(infos, count);
         return count == inventory_lights;
       }},
      {"ts_activate_light",
       [&](fake_service& f) {
         f.on(logic_path, logic_interface, "ActivateLight", reply_delayed(delay, reply_empty()));
       },
       [](GError** e) { return ts_activate_light("led3", TRUE, e) == 1; }},
  };
  // One service serves all the cases. Each case adds its script just before its own call, and no
  // two of them script the same member.
  fake_service services{device_names()};
  for (const slow_case& each : cases) {
    each.script(services);
    GError* raw_error = nullptr;
    const bool answered = each.call_and_check(&raw_error);
    const error_ptr error{raw_error};
    EXPECT_TRUE(answered) << each.function << ": " << describe(error.get());
  }
}

void expect_every_call_succeeds(const char* situation) {
  for (const light_call& each : every_service_call()) {
    const outcome got = call([&](GError** e) { return each.invoke("led3", e); });
    EXPECT_EQ(got.result, 1) << each.name << " " << situation << ": " << describe(got.error.get());
  }
}

// Both texts are matched only up to the opening parenthesis, because what follows varies with the
// call.
bool is_proxy_diagnostic(const std::string& line) {
  return line.starts_with("Failed to create proxy object (") ||
         line.starts_with("Failed to get LED info (");
}

TEST_F(Faults, BusStoppedBetweenCallsRefusesProxiesUntilItIsBack) {
  {
    // Destroyed at the end of this block, so that no fake service is still connected when the bus
    // is stopped.
    std::optional<fake_service> services;
    start_device(services);
    expect_every_call_succeeds("before the bus stops");
  }
  test_bus()->stop();
  {
    const log_capture diagnostics;
    // Unlike the case of a missing service, the failure now comes before any call can be sent.
    // Both targets therefore give the same proxy error.
    expect_every_call_fails("led3", TARSEL_ERROR_PROXY, is_proxy_error, "while the bus is down");
    EXPECT_EQ(ts_get_service_capability(), 0x7f);
    const std::vector<std::string> lines = diagnostics.lines();
    // A lower bound and not an exact count, since the capability query above runs under the same
    // capture and may add lines of its own.
    EXPECT_GE(lines.size(), every_service_call().size());
    for (const std::string& line : lines) EXPECT_TRUE(is_proxy_diagnostic(line)) << line;
  }
  test_bus()->start();
  std::optional<fake_service> services;
  start_device(services);
  expect_every_call_succeeds("after the bus is back");
}

// The library's connection is alive when the bus goes: the call is made once
// more on a new connection, which cannot be had while the bus is away, and
// the process goes on.
TEST_F(Faults, BusStoppedDuringACallFailsTheCallAndSparesTheProcess) {
  std::optional<fake_service> services;
  start_device(services);
  // Leaves the call pending, so that the bus can be stopped while the library is waiting for the
  // answer.
  services->on("/com/nofa/Corvane/led/3", common, "GetIntensity", no_reply());
  // Written by the caller thread and read here only after join(), which orders the two accesses
  // without a lock.
  std::optional<outcome> got;
  std::thread caller{[&] {
    got = call([](GError** e) {
      int value = 0;
      return ts_get_intensity("led3", &value, e);
    });
  }};
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  // Stopping the bus before the call has arrived would test a different case, so this waits until
  // the fake has recorded it. The deadline turns a call that never arrives into a failed check
  // instead of an endless loop.
  while (services->calls().empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(5ms);
  // Must come before the join: nobody answers the pending call, so the loss of the connection is
  // what releases the caller.
  test_bus()->stop();
  caller.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->result, 0);
  EXPECT_TRUE(g_error_matches(got->error.get(), TARSEL_ERROR, TARSEL_ERROR_PROXY))
      << describe(got->error.get());
  // This service was connected to the bus that was stopped. It is dropped before the bus returns,
  // and a new one is then started on the new bus.
  services.reset();

  test_bus()->start();
  start_device(services);
  expect_every_call_succeeds("after the bus is back");
}

// Callers keep calling while the bus goes away under them: each call either
// succeeds or fails with a library error, and none raises a critical (a
// proxy made in the instant the connection closed used to make GLib log one).
TEST_F(Faults, CallsRacingTheBusGoingAwayFailCleanly) {
  constexpr int caller_count = 4;
  std::optional<fake_service> services;
  start_device(services);
  std::atomic<bool> stopping{false};
  std::atomic<int> failures{0};
  // One list for each caller, so the threads add to them without a lock. They are read only after
  // all callers have been joined.
  std::vector<std::string> problems[caller_count];
  {
    // Made before the callers start, which log from their own threads.
    const log_capture diagnostics;
    std::vector<std::thread> callers;
    for (int index = 0; index < caller_count; ++index)
      callers.emplace_back([&, index] {
        // Callers 0 and 2 use the controller, callers 1 and 3 the logic service, so both kinds of
        // connection use meet the stop.
        const light_call getter = named(index % 2 == 0 ? "ts_get_intensity" : "ts_activate_light");
        while (!stopping) {
          const outcome got = call([&](GError** e) { return getter.invoke("led3", e); });
          if (got.result == 1) continue;
          ++failures;
          const bool library_error =
              got.error && (got.error->domain == TARSEL_ERROR || getter.target == service::logic);
          // For the logic service any error is accepted, since its D-Bus errors pass through
          // unchanged. A controller function must stay within the library's domain, and a failure
          // without an error is a problem for both.
          if (!library_error) problems[index].push_back(describe(got.error.get()));
        }
      });
    // Lets the callers run against a live bus first, so that the stop falls among calls already
    // under way.
    std::this_thread::sleep_for(100ms);
    test_bus()->stop();
    // Long enough for every caller to meet the bus gone a few times.
    const auto until = std::chrono::steady_clock::now() + 2s;
    // The count is shared: with four callers the wait ends at 80 failures in total, or after two
    // seconds if they come more slowly.
    while (failures < 20 * caller_count && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    stopping = true;
    // The callers must end inside this block, before the log capture is destroyed and before the
    // failure lists are read.
    for (std::thread& caller : callers) caller.join();
  }
  for (const std::vector<std::string>& found : problems)
    for (const std::string& problem : found) ADD_FAILURE() << problem;
  // Without a single failure the callers never met the stopped bus, and the checks above would
  // have passed without proving anything.
  EXPECT_GT(failures, 0);
  services.reset();
  test_bus()->start();
  start_device(services);
  expect_every_call_succeeds("after the bus is back");
}

// ---- Replies of the wrong shape or type ------------------------------------

enum class reply_kind {
  int32,
  boolean,
  text,
  // The property kinds expect the value inside a variant, as in (<7>,), where the plain kinds
  // expect it bare, as in (7,). Each form therefore appears among the other's wrong replies.
  int32_property,
  boolean_property,
  // An array of int32 pairs, such as ([(0, 9)],).
  range,
  int_array,
  inventory
};

// Replies that a getter expecting `kind` could meet but must not accept, in
// GVariant text format.
std::vector<const char*> wrong_replies(reply_kind kind) {
  switch (kind) {
    case reply_kind::int32:
      // Several of these carry the right number in the wrong type. An unsigned or 64-bit 7 must be
      // refused and not converted.
      return {"()", "('7',)", "(true,)", "(uint32 7,)", "(int64 7,)", "(<7>,)", "([7],)"};
    case reply_kind::boolean:
      return {"()", "(1,)", "('true',)", "(<true>,)", "(byte 1,)", "([true],)"};
    case reply_kind::text:
      return {"()", "(1,)", "(<'IR'>,)", "(b'IR',)", "(['IR'],)"};
    case reply_kind::int32_property:
      // Here (<<7>>,) holds a variant within a variant: unwrapping one layer gives another variant
      // and not the number.
      return {"()",     "(7,)",     "(<'7'>,)", "(<true>,)", "(<<7>>,)", "(<uint32 7>,)",
              "('7',)", "(<[7]>,)", "([7],)"};
    case reply_kind::boolean_property:
      return {"()", "(true,)", "(<1>,)", "(<'true'>,)", "(<<true>>,)", "(<[true]>,)", "((true,),)"};
    case reply_kind::range:
      // The second entry has exactly the right type but no pair in it, so a check of the type
      // alone would let it through. Its @a(ii) prefix is needed because an empty array gives the
      // parser nothing to infer the element type from.
      return {"()",
              "(@a(ii) [],)",
              "([('0', '9')],)",
              "([0, 9],)",
              "([(0,)],)",
              "([('a', 9)],)",
              "([(0, '9')],)",
              "([(uint32 0, uint32 9)],)",
              "((0, 9),)",
              "([<(0, 9)>],)",
              "(0,)",
              "('0..9',)"};
    case reply_kind::int_array:
      // As with the ranges, the empty array has the right type and must still be refused.
      return {"()", "(@ai [],)", "(['7'],)", "([uint32 7],)", "([int64 7],)", "(7,)", "(<[7]>,)"};
    case reply_kind::inventory:
      // The entry 'not tagged text' is a string, as expected, so it gets past a type check and has
      // to be refused by the parsing of its content.
      return {"()", "(1,)", "(['LED0011'],)", "('',)", "('not tagged text',)", "(<'LED0010'>,)"};
  }
  // Reached only for a value outside the enumeration, since each enumerator returns above.
  return {};
}

struct getter_target {
  const char* function;
  const char* path;
  const char* interface;
  const char* member;  // the method, or the property when `property` is set
  bool property;
  // Selects the list of wrong_replies() that this getter is put through.
  reply_kind kind;
};

std::vector<getter_target> every_getter() {
  constexpr const char* light = "/com/nofa/Corvane/led/3";
  constexpr const char* root = "/com/nofa/Corvane";
  constexpr const char* zoom = "com.nofa.Corvane.Zoom";
  using enum reply_kind;
  // A function is listed once for each reply it depends on. ts_get_number_of_lights appears twice,
  // for the GetNbrOfLEDs method and for the CardDetected property of led/0, while two functions
  // share GetAllLED.
  return {
      {"ts_get_intensity", light, common, "GetIntensity", false, int32},
      {"ts_get_number_of_leds", light, common, "GetNumberOfLEDs", false, int32},
      {"ts_get_individual_led_intensity", light, common, "GetIndividualLEDIntensity", false, int32},
      {"ts_get_current_angle_of_illumination", light, zoom, "GetCurrentAngleOfIllumination", false,
       int32},
      {"ts_get_number_of_lights", root, common, "GetNbrOfLEDs", false, int32},
      {"ts_get_enabled", light, common, "GetEnabled", false, boolean},
      {"ts_get_enable_sync_day_night", light, common, "GetEnableSyncDayNight", false, boolean},
      {"ts_get_light_status", light, common, "GetLightStatus", false, boolean},
      {"ts_get_led_type", light, common, "GetLEDType", false, text},
      {"ts_get_manual_intensity", light, common, "ManualSetIntensity", true, int32_property},
      {"ts_get_manual_angle_of_illumination", light, zoom, "ManualSetAngleOfIllumination", true,
       int32_property},
      {"ts_get_sync_day_night", light, common, "SyncDayNight", true, boolean_property},
      {"ts_get_automatic_intensity", light, common, "AutomaticIntensity", true, boolean_property},
      {"ts_get_use_day_night", light, common, "UseDayNight", true, boolean_property},
      {"ts_get_automatic_angle_of_illumination", light, zoom, "AutomaticAngleOfIllumination", true,
       boolean_property},
      {"ts_get_ir_cut_filter_available", root, common, "IRCutFilterAvailable", true,
       boolean_property},
      {"ts_get_day", root, common, "Day", true, boolean_property},
      {"ts_get_number_of_lights", "/com/nofa/Corvane/led/0", common, "CardDetected", true,
       boolean_property},
      {"ts_get_valid_angle_of_views", light, zoom, "GetValidAngleOfViews", false, range},
      {"ts_get_valid_intensity", light, common, "GetValidIntensities", false, range},
      {"ts_get_individual_led_intensities", light, common, "GetIndividualLEDIntensities", false,
       int_array},
      {"ts_get_light_info", root, common, "GetAllLED", false, inventory},
      {"ts_get_light_info_list", root, common, "GetAllLED", false, inventory},
  };
}

// Tells whether the call under test got as far as the scripted member. A property read is recorded
// as a call of Get, so the property's name is searched for in the printed call instead.
bool reached(const std::vector<recorded_call>& calls, const getter_target& target) {
  for (const recorded_call& each : calls) {
    const bool member_matches =
        target.property
            ? each.member == "Get" && each.printed.find(target.member) != std::string::npos
            : each.member == target.member;
    if (each.path == target.path && member_matches) return true;
  }
  return false;
}

TEST_F(Faults, EveryWrongReplyOfEveryGetterIsAnInternalError) {
  std::optional<fake_service> services;
  start_device(services);
  int replies = 0;
  for (const getter_target& target : every_getter()) {
    const light_call getter = named(target.function);
    for (const char* text : wrong_replies(target.kind)) {
      GError* parse_error = nullptr;
      // With no expected type given, the parser takes the type from the text itself, which is why
      // the tables spell out uint32, int64 and byte.
      GVariant* body = g_variant_parse(nullptr, text, nullptr, nullptr, &parse_error);
      ASSERT_NE(body, nullptr) << text << ": " << describe(parse_error);
      // Shadows the device's right answer for one call.
      if (target.property)
        services->on_get_property(target.path, target.interface, target.member, reply_value(body),
                                  times::once);
      else
        services->on(target.path, target.interface, target.member, reply_value(body), times::once);
      // Forgets the calls of the previous round, so that reached() below can be satisfied only by
      // this one.
      services->clear_calls();
      const outcome got = call([&](GError** e) { return getter.invoke("led3", e); });
      ++replies;
      // A getter that failed earlier for another reason would also return an internal error. This
      // shows that the wrong reply was really asked for.
      EXPECT_TRUE(reached(services->calls(), target)) << target.function << " " << text;
      EXPECT_EQ(got.result, 0) << target.function << " given " << text;
      EXPECT_TRUE(g_error_matches(got.error.get(), TARSEL_ERROR, TARSEL_ERROR_INTERNAL))
          << target.function << " given " << text << ": " << describe(got.error.get());
    }
  }
  // Puts the number of replies tried into the test report. Each getter counts once for each text
  // of its kind: the five int32 getters with seven texts each make 35.
  RecordProperty("replies", replies);
}

}  // namespace
