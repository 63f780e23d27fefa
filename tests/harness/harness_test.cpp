// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The harness seen from a plain GDBus client on the system bus, which the test
// main points at the private bus.
#include "common/glib_handles.hpp"
#include "harness/fake_service.hpp"
#include "harness/log_capture.hpp"
#include "harness/test_bus.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace std::chrono_literals;
using tarsel::internal::connection_ptr;
using tarsel::internal::error_ptr;

// The name a default-constructed fake_service owns, so call_system_bus can use it as its fixed
// destination and reach the fixture's fake without being told a name.
constexpr const char* corvane = "com.nofa.Corvane";
constexpr const char* led3 = "/com/nofa/Corvane/led/3";
constexpr const char* common = "com.nofa.Corvane.Common";
constexpr const char* properties = "org.freedesktop.DBus.Properties";
// Bounds calls that should be answered. Tests that expect a timeout pass 100 instead, and calls
// meant to hang until the bus ends them pass -1, the default timeout of GDBus.
constexpr int call_timeout_ms = 5000;

// After call_system_bus exactly one of the two is set: the reply on success, the error on failure.
struct call_result {
  shared_variant reply;
  error_ptr error;
};

// One call on the system bus connection, released right after so that a bus
// restart finds no stale connection.
call_result call_system_bus(const char* path, const char* interface, const char* member,
                            GVariant* arguments = nullptr, int timeout_ms = call_timeout_ms) {
  // Taking the floating reference first means the early return below still frees the arguments.
  // The call then adds its own reference instead of consuming this one. A null value stays null
  // and sends a call without arguments.
  shared_variant owned_arguments = adopt_variant(arguments);
  GError* failure = nullptr;
  connection_ptr bus{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &failure)};
  if (!bus) return {nullptr, error_ptr{failure}};
  // A shared connection ends the process when the bus goes away.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  // The null reply type accepts a reply of any type. Otherwise GDBus itself would turn a badly
  // typed reply into an error, and the tests could not see what the fake sent.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), corvane, path, interface, member, owned_arguments.get(), nullptr,
      G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &failure);
  // A failed call returns null, which adopt_variant passes through; after a successful one failure
  // is still null, so no error is reported.
  return {adopt_variant(reply), error_ptr{failure}};
}

// Printing with type annotations makes values of different types differ as text: an int32 seven
// gives 7, an unsigned one uint32 7.
std::string printed(GVariant* value) {
  tarsel::internal::text_ptr text{g_variant_print(value, TRUE)};
  return text.get();
}

// GDBus keeps the remote name inside the error message, so this works only while the message has
// not been stripped. An error raised locally, such as a timeout, has no remote name and gives an
// empty string.
std::string remote_error_name(const GError* error) {
  tarsel::internal::text_ptr name{g_dbus_error_get_remote_error(error)};
  return name ? name.get() : "";
}

class FakeServiceTest : public ::testing::Test {
 protected:
  // A skip here also skips the test body, so no test runs with a null fake_. Each test gets a new
  // fake, hence no rules or recorded calls from an earlier one.
  void SetUp() override {
    if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
    fake_ = std::make_unique<fake_service>();
  }
  std::unique_ptr<fake_service> fake_;
};

TEST_F(FakeServiceTest, RepliesArriveExactlyAsScripted) {
  struct scripted {
    const char* label;
    const char* property;  // nullptr: a method of Common
    // Used as the format string of g_variant_new_parsed, so a percent sign would be read as a
    // placeholder. A tuple of one value needs its trailing comma, as in (42,).
    const char* body;
  };
  const scripted cases[] = {
      {"method value", nullptr, "(42,)"},
      {"empty tuple", nullptr, "()"},
      {"several values", nullptr, "([1, 2], 'manual')"},
      {"property reply that is not (v)", "AsInt", "(7,)"},
      {"property variant of another type", "AsText", "(<'day'>,)"},
  };
  int index = 0;
  for (const scripted& scripted_case : cases) {
    SCOPED_TRACE(scripted_case.label);
    // A new member for each case keeps the rules of earlier cases from matching. The property
    // cases are kept apart by their property names instead, since both call Get.
    const std::string member = "Member" + std::to_string(index++);
    reply response = reply_value(g_variant_new_parsed(scripted_case.body));
    call_result result;
    if (scripted_case.property == nullptr) {
      fake_->on(led3, common, member, response);
      result = call_system_bus(led3, common, member.c_str());
    } else {
      fake_->on_get_property(led3, common, scripted_case.property, response);
      result = call_system_bus(led3, properties, "Get",
                               g_variant_new("(ss)", common, scripted_case.property));
    }
    // The streamed message is evaluated only when the assertion fails, so the null error of a
    // successful call is not dereferenced.
    ASSERT_FALSE(result.error) << result.error->message;
    // The rule was given a copy of response that shares its body, so the body is still valid here
    // for comparison.
    EXPECT_EQ(printed(result.reply.get()), printed(response.body.get()));
  }
}

TEST_F(FakeServiceTest, ErrorsDecodeOnTheClientByName) {
  struct scripted {
    const char* label;
    std::optional<reply> response;  // none: the fake's default
    GQuark domain;
    int code;
    const char* name;
  };
  // Quarks are equal within a process when their strings are, so this one matches the domain GDBus
  // rebuilds from the error name.
  const GQuark corvane_domain = g_quark_from_static_string("corvane-error-quark");
  // In the expected names a hyphen is byte 2d and becomes _2d, and a dot becomes _2e. Code 9 shows
  // that the number passes through unchecked. An unregistered plain name arrives as the generic
  // G_IO_ERROR_DBUS_ERROR, while the standard UnknownMethod name maps to its own G_DBUS_ERROR
  // code.
  const scripted cases[] = {
      {"controller error", reply_corvane_error(2, "bad value"), corvane_domain, 2,
       "org.gtk.GDBus.UnmappedGError.Quark._corvane_2derror_2dquark.Code2"},
      {"controller code out of range", reply_corvane_error(9), corvane_domain, 9,
       "org.gtk.GDBus.UnmappedGError.Quark._corvane_2derror_2dquark.Code9"},
      {"other domain", reply_gerror("other.domain", 1, "x"),
       g_quark_from_static_string("other.domain"), 1,
       "org.gtk.GDBus.UnmappedGError.Quark._other_2edomain.Code1"},
      {"plain D-Bus error", reply_dbus_error("com.nofa.Corvane.Error.Busy", "busy"), G_IO_ERROR,
       G_IO_ERROR_DBUS_ERROR, "com.nofa.Corvane.Error.Busy"},
      {"nothing scripted", std::nullopt, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
       "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  int index = 0;
  for (const scripted& scripted_case : cases) {
    SCOPED_TRACE(scripted_case.label);
    const std::string member = "Member" + std::to_string(index++);
    // The last case adds no rule, so Member4 matches nothing and gets the fake's default error.
    if (scripted_case.response) fake_->on(led3, common, member, *scripted_case.response);
    call_result result = call_system_bus(led3, common, member.c_str());
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(g_error_matches(result.error.get(), scripted_case.domain, scripted_case.code))
        << g_quark_to_string(result.error->domain) << " " << result.error->code;
    EXPECT_EQ(remote_error_name(result.error.get()), scripted_case.name);
  }
}

TEST_F(FakeServiceTest, RecordsWhatWasSentLeavingOutProxySetUp) {
  fake_->on_set_property(led3, common, "AutomaticIntensity", reply_empty());
  // Needs no rule: the fake answers GetAll and Introspect by default. Their results are ignored
  // because only the recording matters here.
  call_system_bus("/com/nofa/Corvane/led/2", properties, "GetAll", g_variant_new("(s)", common));
  call_system_bus(led3, "org.freedesktop.DBus.Introspectable", "Introspect");
  call_result result = call_system_bus(
      led3, properties, "Set",
      g_variant_new("(ssv)", common, "AutomaticIntensity", g_variant_new_boolean(TRUE)));
  ASSERT_FALSE(result.error) << result.error->message;

  const std::vector<recorded_call> sent = fake_->calls();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, led3);
  EXPECT_EQ(sent[0].interface, properties);
  EXPECT_EQ(sent[0].member, "Set");
  EXPECT_EQ(sent[0].signature, "(ssv)");
  EXPECT_EQ(sent[0].printed, "('com.nofa.Corvane.Common', 'AutomaticIntensity', <true>)");
  EXPECT_EQ(printed(sent[0].body.get()), sent[0].printed);
  // Unique bus names start with a colon. The sender has to be the client's connection, not the
  // fake's own.
  EXPECT_EQ(sent[0].sender.front(), ':');
  EXPECT_NE(sent[0].sender, fake_->unique_name());

  const std::vector<recorded_call> everything = fake_->all_calls();
  ASSERT_EQ(everything.size(), 3u);
  EXPECT_EQ(everything[0].member, "GetAll");
  EXPECT_EQ(everything[0].path, "/com/nofa/Corvane/led/2");
  EXPECT_EQ(everything[1].member, "Introspect");

  fake_->clear_calls();
  EXPECT_TRUE(fake_->all_calls().empty());
}

TEST_F(FakeServiceTest, MostSpecificRuleWinsAndOnceRulesExpire) {
  const auto answer = [](int value) { return reply_value(g_variant_new("(i)", value)); };
  fake_->on("*", common, "GetIntensity", answer(1));
  fake_->on(led3, common, "GetIntensity", answer(3));
  fake_->on("*", common, "GetIntensity", answer(2));  // newer, but less specific
  // As specific as the rule answering 3 but added later, so it wins one call and is then dropped.
  fake_->on(led3, common, "GetIntensity", answer(4), times::once);
  // Matches any Get on this path; the property rule below outranks it for SyncDayNight only,
  // because the property filter counts most.
  fake_->on(led3, properties, "Get", reply_value(g_variant_new_parsed("(<false>,)")));
  fake_->on_get_property(led3, common, "SyncDayNight",
                         reply_value(g_variant_new_parsed("(<true>,)")));

  struct expected {
    const char* path;
    const char* interface;
    const char* member;
    const char* arguments;  // parsed; nullptr for none
    const char* reply;
  };
  // The first call uses up the once rule and gets 4, the second falls back to 3. For led/5 only
  // the two wildcard rules match, and the newer gives 2. Get for Day misses the property filter
  // and lands on the general rule, which answers false. The order of the steps matters because of
  // the once rule.
  const expected sequence[] = {
      {led3, common, "GetIntensity", nullptr, "(4,)"},
      {led3, common, "GetIntensity", nullptr, "(3,)"},
      {"/com/nofa/Corvane/led/5", common, "GetIntensity", nullptr, "(2,)"},
      {led3, properties, "Get", "('com.nofa.Corvane.Common', 'SyncDayNight')", "(<true>,)"},
      {led3, properties, "Get", "('com.nofa.Corvane.Common', 'Day')", "(<false>,)"},
  };
  for (const expected& step : sequence) {
    SCOPED_TRACE(std::string{step.path} + " " + step.member);
    GVariant* arguments = step.arguments ? g_variant_new_parsed(step.arguments) : nullptr;
    call_result result = call_system_bus(step.path, step.interface, step.member, arguments);
    ASSERT_FALSE(result.error) << result.error->message;
    EXPECT_EQ(printed(result.reply.get()), step.reply);
  }
}

TEST_F(FakeServiceTest, DelayedReplyHoldsUpNoOtherCall) {
  fake_->on(led3, common, "Soon", reply_delayed(20ms, reply_value(g_variant_new("(i)", 5))));
  call_result soon = call_system_bus(led3, common, "Soon");
  ASSERT_FALSE(soon.error) << soon.error->message;
  EXPECT_EQ(printed(soon.reply.get()), "(5,)");

  // Ten minutes is far beyond the run of the test, so this reply is certain to be pending when the
  // fake is destroyed.
  fake_->on(led3, common, "Late", reply_delayed(10min, reply_empty()));
  fake_->on(led3, common, "Quick", reply_value(g_variant_new("(i)", 1)));
  // Written by the waiting thread and read only after join, so it needs no lock.
  call_result late;
  std::thread waiting{[&late] { late = call_system_bus(led3, common, "Late", nullptr, -1); }};
  // Waiting until the fake has recorded Late ensures that Quick is sent while the delayed reply is
  // pending; otherwise Quick could arrive first and prove nothing.
  const auto late_arrived = [this] {
    for (const recorded_call& call : fake_->calls())
      if (call.member == "Late") return true;
    return false;
  };
  while (!late_arrived()) std::this_thread::sleep_for(1ms);

  call_result quick = call_system_bus(led3, common, "Quick");
  // A non-fatal check on purpose: returning here would destroy a joinable thread, which terminates
  // the process.
  EXPECT_FALSE(quick.error);
  // Leaving with the late reply pending: the bus answers it for the fake.
  fake_.reset();
  // Joining before the reset would block, as the late call ends only when the fake's connection
  // closes or its own timeout passes.
  waiting.join();
  ASSERT_TRUE(late.error);
  EXPECT_TRUE(g_error_matches(late.error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
      << late.error->message;
}

TEST_F(FakeServiceTest, VanishedFakeLeavesTheCallerWithTheBusError) {
  fake_->on(led3, common, "GetIntensity", vanish());
  // The caller's request was already delivered when its receiver left, so the bus reports NoReply.
  // The next call finds no owner of the name at all and gets ServiceUnknown.
  call_result vanished = call_system_bus(led3, common, "GetIntensity");
  ASSERT_TRUE(vanished.error);
  EXPECT_TRUE(g_error_matches(vanished.error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
      << vanished.error->message;

  call_result unowned = call_system_bus(led3, common, "GetIntensity");
  ASSERT_TRUE(unowned.error);
  EXPECT_TRUE(g_error_matches(unowned.error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN))
      << unowned.error->message;

  fake_.reset();
  EXPECT_NO_THROW(fake_ = std::make_unique<fake_service>());
}

TEST_F(FakeServiceTest, UnansweredCallTimesOut) {
  fake_->on(led3, common, "GetIntensity", no_reply());
  call_result result = call_system_bus(led3, common, "GetIntensity", nullptr, 100);
  ASSERT_TRUE(result.error);
  // The timeout is raised by the client's own GDBus, hence the G_IO_ERROR domain rather than an
  // error sent over the bus.
  EXPECT_TRUE(g_error_matches(result.error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      << result.error->message;
}

// Calls one after the other are never in flight together; the same call
// asked again before its answer is, and one with other arguments is not alike.
TEST_F(FakeServiceTest, CountsTheCallsItHasNotAnsweredYet) {
  fake_->on(led3, common, "Quick", reply_empty());
  fake_->on(led3, common, "Late", reply_delayed(10min, reply_empty()));
  EXPECT_FALSE(call_system_bus(led3, common, "Quick").error);
  EXPECT_FALSE(call_system_bus(led3, common, "Quick").error);
  // The second Quick was sent after the first was answered, so the peak stays at 1 although two
  // equal calls were made.
  EXPECT_EQ(fake_->most_alike_calls_in_flight(), 1u);
  EXPECT_EQ(fake_->calls_in_flight(), 0u);

  std::vector<std::thread> waiting;
  // Two calls with argument 1 are alike and the one with 2 is not, giving 3 in flight but a peak
  // of 2 alike. The wait below counts to 5 because the two Quick calls are recorded as well.
  for (int argument : {1, 1, 2})
    waiting.emplace_back(
        [argument] { call_system_bus(led3, common, "Late", g_variant_new("(i)", argument), -1); });
  while (fake_->calls().size() < 5) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(fake_->calls_in_flight(), 3u);
  EXPECT_EQ(fake_->most_alike_calls_in_flight(), 2u);
  fake_.reset();  // the bus answers the late calls for it
  for (std::thread& each : waiting) each.join();
}

TEST_F(FakeServiceTest, AnswersNothingOnceToldSo) {
  fake_->on(led3, common, "GetIntensity", reply_value(g_variant_new("(i)", 5)));
  // Overrides the rule just added, which would otherwise have answered 5.
  fake_->answer_nothing();
  call_result result = call_system_bus(led3, common, "GetIntensity", nullptr, 100);
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(g_error_matches(result.error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      << result.error->message;
  // The caller may give up before the fake's thread has taken the call (a
  // loaded machine, a sanitizer): the call is taken, and stays unanswered.
  const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The time limit turns a call that never arrives into a failed expectation below instead of an
  // endless loop.
  while (fake_->calls_in_flight() == 0 && std::chrono::steady_clock::now() < hang_guard)
    g_usleep(1000);
  EXPECT_EQ(fake_->calls_in_flight(), 1u);
}

TEST_F(FakeServiceTest, OwnsEveryNameItIsGivenAndNoneTwice) {
  // The fixture's fake already owns the default name, so a second default fake cannot be
  // constructed.
  EXPECT_THROW(fake_service{}, std::runtime_error);
  fake_service logic{{"com.nofa.Tarsel", "com.nofa.Tarsel.Extra"}};
  logic.on("/com/nofa/Tarsel", "com.nofa.Tarsel", "ActivateLight", reply_empty());
  GError* failure = nullptr;
  connection_ptr bus{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &failure)};
  ASSERT_TRUE(bus) << failure->message;
  for (const char* name : {"com.nofa.Tarsel", "com.nofa.Tarsel.Extra"}) {
    GVariant* owner = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        call_timeout_ms, nullptr, &failure);
    ASSERT_NE(owner, nullptr) << failure->message;
    // Both names must resolve to the same unique name, since one connection owns them.
    EXPECT_EQ(printed(owner), "('" + logic.unique_name() + "',)");
    // This reply is a raw reference, unlike those of call_system_bus, and has to be dropped on
    // each pass.
    g_variant_unref(owner);
  }
}

TEST(ReplyScripting, RefusesBodiesAndNamesTheBusCannotCarry) {
  EXPECT_THROW(reply_value(g_variant_new_int32(1)), std::invalid_argument);
  // A tuple, but one holding a maybe value, a GVariant type that D-Bus has no counterpart for.
  EXPECT_THROW(reply_value(g_variant_new_parsed("(@mi nothing,)")), std::invalid_argument);
  EXPECT_THROW(reply_dbus_error("not a name", "x"), std::invalid_argument);
}

// C linkage keeps the symbol name unmangled, so it can be called from here and defined in C.
extern "C" void log_at_diagnostic_level(const char* domain, const char* text);

TEST(LogCapture, CollectsTheDiagnosticLevelOfNoDomainWhileAlive) {
  log_capture outer;
  {
    log_capture inner;
    log_at_diagnostic_level(nullptr, "Failed to create proxy object (no bus)");
    log_at_diagnostic_level("other-domain", "not ours");
    g_log(nullptr, G_LOG_LEVEL_MESSAGE, "%s", "another level");
    // Comparing the whole list also proves that the message with a domain and the one at another
    // level were left out.
    EXPECT_EQ(inner.lines(), std::vector<std::string>{"Failed to create proxy object (no bus)"});
  }
  log_at_diagnostic_level(nullptr, "after the inner capture");
  // The outer capture did not see the inner one's line, and it collects again once the inner one
  // is gone.
  EXPECT_EQ(outer.lines(), std::vector<std::string>{"after the inner capture"});
}

// Restarts the bus on the way out, so a failure leaves no stopped bus behind.
struct restart_bus_at_exit {
  test_run_bus* bus;
  // Runs on an early return from a failed assertion too. The check leaves a bus that is already
  // running alone.
  ~restart_bus_at_exit() {
    if (!bus->running()) bus->start();
  }
};

TEST(PrivateBus, RestartsAtTheSameAddress) {
  if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
  test_run_bus* bus = test_bus();
  ASSERT_NE(bus, nullptr);
  // Declared before the fake, so it is destroyed after it: a fake of the stopped bus is gone
  // before the bus starts again.
  restart_bus_at_exit restart{bus};
  // Rules belong to one fake, so the replacement has to be scripted again.
  const auto scripted_fake = [] {
    auto fake = std::make_unique<fake_service>();
    fake->on(led3, common, "GetIntensity", reply_value(g_variant_new("(i)", 9)));
    return fake;
  };

  auto fake = scripted_fake();
  EXPECT_FALSE(call_system_bus(led3, common, "GetIntensity").error);

  bus->stop();
  EXPECT_TRUE(call_system_bus(led3, common, "GetIntensity").error);
  fake.reset();  // a fake does not outlive its bus

  // Must come before the new fake, whose constructor throws while the bus is not running.
  bus->start();
  fake = scripted_fake();
  call_result result = call_system_bus(led3, common, "GetIntensity");
  ASSERT_FALSE(result.error) << result.error->message;
  EXPECT_EQ(printed(result.reply.get()), "(9,)");
}

// Run with TARSEL_TEST_BUS=unreachable only.
TEST(Unreachable, NoBusIsStartedAndNoneCanBeReached) {
  // The reverse of the other skips: this test runs only in the mode in which those that need the
  // bus are skipped.
  if (!bus_unreachable()) GTEST_SKIP() << "for the run with TARSEL_TEST_BUS=unreachable";
  EXPECT_EQ(test_bus(), nullptr);
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(g_str_has_suffix(address, "/no-such-socket")) << address;

  call_result result = call_system_bus(led3, common, "GetIntensity");
  ASSERT_TRUE(result.error);
  // Connecting to a socket path that does not exist fails with NOT_FOUND. The error comes from
  // getting the bus, so call_system_bus returns before making a call.
  EXPECT_TRUE(g_error_matches(result.error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
      << result.error->message;
  EXPECT_THROW(fake_service{}, std::runtime_error);
}

}  // namespace
