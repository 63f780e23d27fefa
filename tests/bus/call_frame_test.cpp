// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_test_support.hpp"
#include "harness/log_capture.hpp"

#include <string>
#include <vector>

namespace tarsel::test {
namespace {

using CallFrame = ControllerTest;

// The number part is all the text after "led". It goes into the path as text, never as a parsed
// number: "led007" must address /com/nofa/Corvane/led/007, and turning it into 7 would reach
// another object. "led7a" is accepted too, so the identifier check does not ask for digits to the
// end.
TEST_F(CallFrame, GetterAddressesTheNumberPartAsWritten) {
  const struct {
    const char* identifier;
    const char* number_part;
  } cases[] = {{"led3", "3"}, {"led007", "007"}, {"led12", "12"}, {"led7a", "7a"}};
  for (const auto& [identifier, number_part] : cases) {
    SCOPED_TRACE(identifier);
    controller.on(light_path(number_part), common, "GetIntensity",
                  reply_value(g_variant_new("(i)", 42)));
    // Starts from a value that differs from the reply, so the 42 checked below can only come from
    // the library writing it.
    int intensity = untouched;
    EXPECT_EQ(ts_get_intensity(identifier, &intensity, &error), 1);
    EXPECT_EQ(intensity, 42);
    expect_one_call(light_path(number_part), common, "GetIntensity", "()");
  }
}

// The value is not range checked before it is sent: -5 and G_MAXINT both arrive as given, and
// judging them is left to the service.
TEST_F(CallFrame, SetterSendsTheValueUnchangedAndIgnoresAnyReplyValue) {
  controller.on(light_path("2"), common, "SetIntensity", reply_empty(), times::once);
  EXPECT_EQ(ts_set_intensity("led2", -5, &error), 1);
  expect_one_call(light_path("2"), common, "SetIntensity", "(-5,)");

  // The second reply carries a string where the first was empty. The setter still returns 1, so it
  // needs only a reply that is no error and does not look at its body.
  controller.on(light_path("2"), common, "SetIntensity", reply_value(g_variant_new("(s)", "x")));
  EXPECT_EQ(ts_set_intensity("led2", G_MAXINT, &error), 1);
  expect_one_call(light_path("2"), common, "SetIntensity", "(2147483647,)");
}

// The service sees nothing but the calls: no GetAll of the object's
// properties, no introspection, no peer ping.
TEST_F(CallFrame, TheServiceSeesNothingButTheCalls) {
  controller.on("*", common, "GetIntensity", reply_value(g_variant_new("(i)", 1)));
  controller.on("*", common, "SetIntensity", reply_empty());
  // A property reply is a variant inside a tuple, hence "(v)" around the boolean, while the method
  // replies above hold the bare int32.
  controller.on_get_property("*", common, "SyncDayNight",
                             reply_value(g_variant_new("(v)", g_variant_new_boolean(TRUE))));
  int intensity = 0;
  gboolean sync = FALSE;
  ASSERT_EQ(ts_get_intensity("led1", &intensity, &error), 1);
  ASSERT_EQ(ts_set_intensity("led1", 2, &error), 1);
  ASSERT_EQ(ts_get_sync_day_night("led1", &sync, &error), 1);
  std::vector<std::string> members;
  for (const recorded_call& call : controller.all_calls()) members.push_back(call.member);
  // The property read shows up as "Get" because it goes through org.freedesktop.DBus.Properties.
  // The comparison covers order and number as well, so one extra call of the library's own would
  // fail it.
  EXPECT_EQ(members, (std::vector<std::string>{"GetIntensity", "SetIntensity", "Get"}));
}

TEST_F(CallFrame, ArgumentChecksComeFirstAndSendNothing) {
  int intensity = untouched;
  EXPECT_EQ(ts_get_intensity("led1", nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  // Both arguments are wrong here. The error names the missing output, which fixes the order:
  // output pointer first, identifier second.
  EXPECT_EQ(ts_get_intensity("ledx", nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ts_get_intensity("ledx", &intensity, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ(ts_get_intensity(nullptr, &intensity, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ(ts_set_intensity("ledx", 1, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  // A minus sign alone does not decide this check: "led-1" is refused here as an identifier, while
  // "led-0" in the next test passes and fails only when its object path is formed.
  EXPECT_EQ(ts_set_intensity("led-1", 1, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ(intensity, untouched);
  expect_nothing_sent();
}

// Accepted identifiers whose number part is no object path element: GLib
// would print a critical and return no error if they reached it, and a "/"
// would address an object below the light's.
TEST_F(CallFrame, IdentifierThatFormsNoLightObjectPathIsRefusedAndLogged) {
  // The two reasons separate two checks. A space, "+", "-", "." or control character may not stand
  // in a D-Bus path element. "led1/2" does give a valid path, but one with an element too many, so
  // it needs a check of its own.
  const struct {
    const char* identifier;
    const char* reason;
  } cases[] = {
      {"led 7", "invalid object path"},          {"led+7", "invalid object path"},
      {"led-0", "invalid object path"},          {"led7.1", "invalid object path"},
      {"led7\x01", "invalid object path"},       {"led1/2", "invalid light object path"},
      {"led1/2/3", "invalid light object path"},
  };
  for (const auto& [identifier, reason] : cases) {
    SCOPED_TRACE(identifier);
    // A new capture for each identifier keeps the count of one line below true for every round.
    log_capture log;
    int intensity = untouched;
    EXPECT_EQ(ts_get_intensity(identifier, &intensity, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_PROXY);
    EXPECT_EQ(intensity, untouched);
    // Skipping the three characters of "led" leaves the number part: "led1/2" becomes
    // /com/nofa/Corvane/led/1/2, the path that the log line must quote.
    const std::string path = light_path(identifier + 3);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              std::string{"Failed to create proxy object ("} + reason + " '" + path + "')");
  }
  expect_nothing_sent();
}

TEST_F(CallFrame, ControllerErrorsAreConvertedToTheLibraryCodes) {
  // The two numberings differ, and only 4 maps to itself. Codes 1 to 8 each have their own library
  // code. 0 and 9 lie just outside that range and both become 10, TARSEL_ERROR_INTERNAL.
  const struct {
    int controller_code;
    int library_code;
  } cases[] = {{1, 2}, {2, 5}, {3, 7}, {4, 4}, {5, 3}, {6, 8}, {7, 9}, {8, 6}, {0, 10}, {9, 10}};
  for (const auto& [controller_code, library_code] : cases) {
    SCOPED_TRACE(controller_code);
    controller.on("*", common, "GetIntensity", reply_corvane_error(controller_code));
    int intensity = untouched;
    EXPECT_EQ(ts_get_intensity("led1", &intensity, &error), 0);
    expect_tarsel_error(error, library_code);
    EXPECT_EQ(intensity, untouched);
  }
}

TEST_F(CallFrame, ErrorsOutsideTheControllerDomainAreInternalErrors) {
  // The conversion must look at the error's domain before its code: code 1 of the controller would
  // become 2, but the same number from another domain may not. An unknown name under the
  // controller's own prefix is not converted either.
  const reply replies[] = {
      reply_gerror("another-error-quark", 1, "same code, other domain"),
      reply_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "no"),
      reply_dbus_error("com.nofa.Corvane.Error.Whatever", "unknown name"),
  };
  for (const reply& response : replies) {
    controller.on("*", common, "SetIntensity", response);
    EXPECT_EQ(ts_set_intensity("led1", 3, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  }
}

TEST_F(CallFrame, RepliesWithoutAnInt32AreInternalErrorsAndLeaveTheOutputAlone) {
  // Nothing is coerced: an unsigned 42 and the text "42" are refused although the number would
  // fit, and an int32 inside a variant is not unwrapped. The null pointer for "(ai)" makes an
  // empty array.
  for (GVariant* body :
       {g_variant_new("()"), g_variant_new("(s)", "42"), g_variant_new("(u)", 42u),
        g_variant_new("(v)", g_variant_new_int32(4)), g_variant_new("(ai)", nullptr)}) {
    SCOPED_TRACE(g_variant_get_type_string(body));
    controller.on("*", common, "GetIntensity", reply_value(body));
    int intensity = untouched;
    EXPECT_EQ(ts_get_intensity("led1", &intensity, &error), 0);
    expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
    EXPECT_EQ(intensity, untouched);
  }
}

TEST_F(CallFrame, FailuresWithoutAnErrorOutArgumentStillReturnZero) {
  controller.on("*", common, "*", reply_corvane_error(2));
  int intensity = untouched;
  // One call for each way to fail: a controller error in the getter and in the setter, a missing
  // output and a bad identifier. With a null GError** the return value is all the caller gets.
  EXPECT_EQ(ts_get_intensity("led1", &intensity, nullptr), 0);
  EXPECT_EQ(ts_set_intensity("led1", 1, nullptr), 0);
  EXPECT_EQ(ts_get_intensity("led1", nullptr, nullptr), 0);
  EXPECT_EQ(ts_get_intensity("ledx", &intensity, nullptr), 0);
  EXPECT_EQ(intensity, untouched);
}

TEST_F(CallFrame, AnErrorAlreadySetIsKept) {
  controller.on("*", common, "GetIntensity", reply_corvane_error(2));
  // The call below fails with an error of its own, which would carry the library's code for
  // controller error 2. The caller's code 77 must survive it.
  g_set_error_literal(&error, g_quark_from_static_string("caller-quark"), 77, "earlier");
  int intensity = untouched;
  EXPECT_EQ(ts_get_intensity("led1", &intensity, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, 77);
  // TearDown expects an empty error, so the one planted by this test has to be cleared here.
  g_clear_error(&error);
}

// A caller that never iterates its main context must collect nothing of the
// library's there: no idle callback, no signal, no time-out source.
TEST_F(CallFrame, ManyCallsLeaveNothingOnTheCallersMainContext) {
  controller.on("*", common, "GetIntensity", reply_value(g_variant_new("(i)", 1)));
  // The setter is made to fail so that each round takes both the success and the error path, as
  // either could leave a source behind. Its null error argument means there is nothing to clear
  // between rounds.
  controller.on("*", common, "SetIntensity", reply_corvane_error(2));
  for (int i = 0; i < 1000; ++i) {
    int intensity = 0;
    ASSERT_EQ(ts_get_intensity("led1", &intensity, &error), 1);
    ASSERT_EQ(ts_set_intensity("led1", i, nullptr), 0);
  }
  // A null context means the default one, which this test never iterates, so anything left there
  // ready to run is still pending now.
  EXPECT_FALSE(g_main_context_pending(nullptr));
  // A context pushed as the thread's default during a call and not popped again would be returned
  // here.
  EXPECT_EQ(g_main_context_get_thread_default(), nullptr);
}

}  // namespace
}  // namespace tarsel::test
