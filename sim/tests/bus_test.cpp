// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator as a client on the bus sees it: reply shapes, refusals with
// their error domains and codes decoded on the client side, the logic
// service's effect on the controller, PropertiesChanged, the control
// interface.
#include "service.hpp"
#include "sim_environment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarsel::sim {
namespace {

using internal::variant_iter_ptr;
using testing::sim_environment;

// Static initialisation registers the environment, so GoogleTest has it before any test starts.
// GoogleTest takes ownership of the pointer and deletes it, so nothing here may free it. The
// variable exists to give the registration call a place at namespace scope.
auto* const environment = ::testing::AddGlobalTestEnvironment(new sim_environment);

constexpr const char* controller = "com.nofa.Corvane";
constexpr const char* common = "com.nofa.Corvane.Common";
constexpr const char* zoom = "com.nofa.Corvane.Zoom";
constexpr const char* power = "com.nofa.Corvane.Power";
constexpr const char* properties = "org.freedesktop.DBus.Properties";
constexpr const char* root = "/com/nofa/Corvane";
// The tests lean on how these two built-in lights differ. led0 has 8 LEDs, refuses an intensity of
// 101 and has an angle range of 10 to 60. led1 has 4 LEDs, accepts intensities from 0 to 255 and
// has no angle control, so zoom requests to it are refused.
constexpr const char* led0 = "/com/nofa/Corvane/led/0";
constexpr const char* led1 = "/com/nofa/Corvane/led/1";

// A quark is the same number for the same string throughout a process, so comparing with this one
// works whether GDBus or the test created it first. The string must match the service's domain
// exactly, or the refusal tests fail on the domain even when the code is right.
GQuark controller_errors() {
  return g_quark_from_static_string("corvane-error-quark");
}
GQuark logic_errors() {
  return g_quark_from_static_string("tarsel-logic-error-quark");
}

// Holds the outcome of one call: g_dbus_connection_call_sync sets either the reply or the error,
// never both.
struct call_result {
  variant_ptr reply;
  error_ptr error;
  // Gives either outcome as one string, so a test expecting a reply shows the error message when
  // the call was refused. Without type annotations a one-value tuple holding 100 prints as
  // "(100,)", trailing comma included, and the expected texts must be written that way. Needs a
  // reply whenever there is no error.
  std::string text() const {
    if (error) return std::string{"error: "} + error->message;
    const text_ptr printed{g_variant_print(reply.get(), FALSE)};
    return printed.get();
  }
};

class Bus : public ::testing::Test {
 protected:
  // The tests share one simulator, so each starts from the built-in device, whatever the previous
  // one changed, injected or logged. A failed reset is a fatal failure in SetUp, and GoogleTest
  // then skips the test body.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_environment::bus().reset(&why)) << why;
  }

  static GDBusConnection* connection() { return sim_environment::bus().connection(); }

  // Passing no expected reply type lets a reply of any shape through, so a wrong shape shows up in
  // the text comparison and not as a GDBus type error. A floating arguments value is consumed by
  // the call and must not be used again. The call blocks without running the default main context,
  // so subscribed signals stay queued meanwhile.
  static call_result call(const char* destination, const char* path, const char* interface,
                          const char* member, GVariant* arguments = nullptr) {
    GError* raw = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection(), destination, path, interface, member, arguments,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    return call_result{variant_ptr{reply}, error_ptr{raw}};
  }
  static call_result controller_call(const char* path, const char* interface, const char* member,
                                     GVariant* arguments = nullptr) {
    return call(controller, path, interface, member, arguments);
  }
  // Properties.Get wraps its answer in a variant, so a value of 100 prints as "(<100>,)", unlike
  // the "(100,)" of a plain method.
  static call_result get(const char* path, const char* interface, const char* property) {
    return call(controller, path, properties, "Get", g_variant_new("(ss)", interface, property));
  }
  static call_result logic(const char* member, GVariant* arguments) {
    return call("com.nofa.Tarsel", "/com/nofa/Tarsel", "com.nofa.Tarsel", member, arguments);
  }
  // Adds nothing to text(), but lets the expectations take a temporary outcome directly.
  static std::string printed(const call_result& outcome) { return outcome.text(); }
};

// ---- Reply shapes and the built-in device ------------------------------------

struct expected_reply {
  const char* path;
  const char* interface;
  const char* member;
  const char* arguments;  // GVariant text, or nullptr for none
  const char* reply;      // GVariant text
};

// The rows run in order on one device with no reset in between, so order matters: the angle is
// read as 10 before a later row changes it to 60, and the intensity as 100 before it is set to 0.
// The rows that then still read 100 and 10 from the ManualSet properties show that these direct
// controller calls leave the stored manual values alone.
TEST_F(Bus, RepliesHaveTheShapesTheLibraryReads) {
  const expected_reply cases[] = {
      {led0, common, "GetIntensity", nullptr, "(100,)"},
      {led0, common, "GetEnabled", nullptr, "(true,)"},
      {led0, common, "GetNumberOfLEDs", nullptr, "(8,)"},
      {led0, common, "GetLightStatus", nullptr, "(false,)"},
      {led0, common, "GetLEDType", nullptr, "('IR',)"},
      {led0, common, "GetEnableSyncDayNight", nullptr, "(true,)"},
      {led0, common, "GetIndividualLEDIntensity", "(0, 'manual')", "(100,)"},
      {led1, common, "GetIndividualLEDIntensities", "('automatic',)", "([255, 255, 255, 255],)"},
      {led1, common, "GetValidIntensities", nullptr, "([(0, 255)],)"},
      {led0, zoom, "GetCurrentAngleOfIllumination", nullptr, "(10,)"},
      {led0, zoom, "GetValidAngleOfViews", nullptr, "([(10, 60)],)"},
      {led0, zoom, "ChangeAngleOfIllumination", "(60,)", "()"},
      {led0, power, "SetIntensity", "(0.5,)", "()"},
      {led0, common, "SetIntensity", "(0,)", "()"},
      {root, common, "GetNbrOfLEDs", nullptr, "(2,)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Common', 'SyncDayNight')", "(<false>,)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Common', 'ManualSetIntensity')", "(<100>,)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Common', 'AutomaticIntensity')", "(<false>,)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Common', 'UseDayNight')", "(<false>,)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Common', 'CardDetected')", "(<true>,)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Zoom', 'ManualSetAngleOfIllumination')",
       "(<10>,)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Zoom', 'AutomaticAngleOfIllumination')",
       "(<false>,)"},
      {root, properties, "Get", "('com.nofa.Corvane.Common', 'IRCutFilterAvailable')", "(<true>,)"},
      {root, properties, "Get", "('com.nofa.Corvane.Common', 'Day')", "(<true>,)"},
  };
  for (const expected_reply& c : cases) {
    // The text is parsed as a GVariant format string: a '%' would ask for a further argument, and
    // a syntax error aborts the whole test program. Undecorated whole numbers become int32 and
    // "0.5" a double, which is what gives the calls their signatures.
    GVariant* arguments = c.arguments ? g_variant_new_parsed(c.arguments) : nullptr;
    const call_result outcome = controller_call(c.path, c.interface, c.member, arguments);
    EXPECT_EQ(printed(outcome), c.reply) << c.path << " " << c.member;
  }
}

TEST_F(Bus, InventoryTextComesFromTheRoot) {
  // The two literals join into one string, with nothing between the parts for the two lights.
  EXPECT_EQ(printed(controller_call(root, common, "GetAllLED")),
            "('LED0012L00057TYP002IRLID0010NRL0018EBL0011DNM0010STT0010AIN0010AIL0010"
            "L01060TYP005whiteLID0011NRL0014EBL0011DNM0010STT0010AIN0010AIL0010',)");
}

// ---- Refusals ---------------------------------------------------------------

struct expected_refusal {
  const char* what;
  const char* path;
  const char* interface;
  const char* member;
  const char* arguments;
  // Compared together with the domain, since the same number means something else in the logic
  // service's domain.
  int code;  // in "corvane-error-quark"
};

// Several rows sit just past a limit: 101 against a maximum of 100, angle 9 against a minimum of
// 10, and LED index 8 on a light whose 8 LEDs are numbered 0 to 7. The type names are
// case-sensitive, so 'Manual' is refused like 'dimmed'.
TEST_F(Bus, ControllerRefusalsArriveInItsDomainWithTheirCodes) {
  const expected_refusal cases[] = {
      {"intensity above range", led0, common, "SetIntensity", "(101,)", 2},
      {"intensity below range", led1, common, "SetIntensity", "(-1,)", 2},
      {"LED intensity above range", led0, common, "SetIndividualLEDIntensity", "(0, 101, 'manual')",
       2},
      {"too few intensities", led0, common, "SetIndividualLEDIntensities", "([1, 2], 'manual')", 2},
      {"power above 1", led0, power, "SetIntensity", "(1.5,)", 2},
      {"angle outside range", led0, zoom, "ChangeAngleOfIllumination", "(9,)", 3},
      {"unknown light", "/com/nofa/Corvane/led/9", common, "GetIntensity", nullptr, 4},
      {"light number with leading zeros", "/com/nofa/Corvane/led/000", common, "GetIntensity",
       nullptr, 4},
      {"unknown light's property", "/com/nofa/Corvane/led/9", properties, "Get",
       "('com.nofa.Corvane.Common', 'SyncDayNight')", 4},
      {"LED index outside the light", led0, common, "GetIndividualLEDIntensity", "(8, 'manual')",
       4},
      {"zoom method without angle control", led1, zoom, "GetCurrentAngleOfIllumination", nullptr,
       5},
      {"zoom range without angle control", led1, zoom, "GetValidAngleOfViews", nullptr, 5},
      {"zoom property without angle control", led1, properties, "Get",
       "('com.nofa.Corvane.Zoom', 'ManualSetAngleOfIllumination')", 5},
      {"unknown intensity type", led0, common, "GetIndividualLEDIntensity", "(0, 'dimmed')", 8},
      {"unknown intensity type, array", led0, common, "GetIndividualLEDIntensities", "('Manual',)",
       8},
  };
  for (const expected_refusal& c : cases) {
    GVariant* arguments = c.arguments ? g_variant_new_parsed(c.arguments) : nullptr;
    const call_result outcome = controller_call(c.path, c.interface, c.member, arguments);
    // Must be fatal, because the failure message of the next check reads the error's fields and
    // there would be none if the call had succeeded.
    ASSERT_TRUE(outcome.error) << c.what;
    EXPECT_TRUE(g_error_matches(outcome.error.get(), controller_errors(), c.code))
        << c.what << ": " << g_quark_to_string(outcome.error->domain) << " " << outcome.error->code
        << " " << outcome.error->message;
  }
}

TEST_F(Bus, WithoutCardLightsRefuseButTheCountStillAnswers) {
  // Stays in force for the rest of the test; the reset in the next SetUp fits the card again.
  ASSERT_TRUE(sim_environment::bus().set_card_fitted(false));
  // The temporary outcome lives until the check has been evaluated, so the borrowed error pointer
  // is valid. If the call wrongly succeeds, g_error_matches gets null and returns false, which
  // fails the test without a crash.
  EXPECT_TRUE(g_error_matches(controller_call(led0, common, "GetIntensity").error.get(),
                              controller_errors(), 6));
  EXPECT_TRUE(
      g_error_matches(get(led0, common, "AutomaticIntensity").error.get(), controller_errors(), 6));
  // CardDetected has to stay readable without the card, since a client uses it to learn why the
  // other requests fail with code 6.
  EXPECT_EQ(printed(get(led0, common, "CardDetected")), "(<false>,)");
  EXPECT_EQ(printed(controller_call(root, common, "GetNbrOfLEDs")), "(2,)");
  EXPECT_EQ(printed(controller_call(root, common, "GetAllLED")), "('LED0010',)");
  // The same condition has a different number in each domain: a missing card is 6 from the
  // controller but 5 from the logic service.
  EXPECT_TRUE(g_error_matches(
      logic("ActivateLight", g_variant_new("(sb)", "led0", TRUE)).error.get(), logic_errors(), 5));
}

TEST_F(Bus, InsufficientPowerRefusesTheLights) {
  ASSERT_TRUE(sim_environment::bus().set_power_sufficient(false));
  // Insufficient power is code 7 from the controller, for methods and properties alike, and 6 from
  // the logic service below. CardDetected is exempt here too and still reports the card as
  // present.
  EXPECT_TRUE(g_error_matches(controller_call(led1, common, "GetEnabled").error.get(),
                              controller_errors(), 7));
  EXPECT_TRUE(g_error_matches(get(led0, zoom, "AutomaticAngleOfIllumination").error.get(),
                              controller_errors(), 7));
  EXPECT_EQ(printed(get(led0, common, "CardDetected")), "(<true>,)");
  EXPECT_TRUE(
      g_error_matches(logic("SetManualIntensity", g_variant_new("(si)", "led0", 5)).error.get(),
                      logic_errors(), 6));
}

TEST_F(Bus, LogicRefusalsUseTheirOwnDomain) {
  struct row {
    const char* member;
    // A floating value created with the table and consumed by the call, so a row can be used for
    // one call.
    GVariant* arguments;
    int code;
  };
  // Light names must match exactly: a missing light, leading zeros, an inner space and upper case
  // all give code 1. Angle 61 is one above led0's maximum and gives 3, while led1 gets 4 for an
  // angle of 20 that led0 would accept, because it has no angle control at all.
  const row cases[] = {
      {"ActivateLight", g_variant_new("(sb)", "led9", TRUE), 1},
      {"ActivateLight", g_variant_new("(sb)", "led007", TRUE), 1},
      {"ActivateLight", g_variant_new("(sb)", "led 0", TRUE), 1},
      {"SetLightSynchronizeDayNightMode", g_variant_new("(sb)", "LED0", TRUE), 1},
      {"SetManualIntensity", g_variant_new("(si)", "led0", 101), 2},
      {"SetManualIntensity", g_variant_new("(si)", "led1", -5), 2},
      {"SetManualAngleOfIllumination", g_variant_new("(si)", "led0", 61), 3},
      {"SetManualAngleOfIllumination", g_variant_new("(si)", "led1", 20), 4},
      {"SetAutomaticAngleOfIlluminationMode", g_variant_new("(sb)", "led1", TRUE), 4},
  };
  for (const row& c : cases) {
    const call_result outcome = logic(c.member, c.arguments);
    ASSERT_TRUE(outcome.error) << c.member;
    EXPECT_TRUE(g_error_matches(outcome.error.get(), logic_errors(), c.code))
        << c.member << ": " << outcome.error->message;
  }
}

// ---- Failure injection -------------------------------------------------------

TEST_F(Bus, FailNextFailsOnlyTheNextCallOfThatMember) {
  auto& sim = sim_environment::bus();
  // Failures are armed by member without naming a light, so the calls on led1 below use up the
  // first ones. The domain follows the service that has the member: GetIntensity fails in the
  // controller's domain and ActivateLight in the logic service's. The four wait side by side, and
  // using one leaves the others armed.
  ASSERT_TRUE(sim.fail_next("GetIntensity", 1));
  ASSERT_TRUE(sim.fail_next("com.nofa.Corvane.Common.AutomaticIntensity", 9));
  ASSERT_TRUE(sim.fail_next("ActivateLight", 3));
  ASSERT_TRUE(
      sim.control("FailNextInDomain", g_variant_new("(ssi)", "GetEnabled", "other-quark", 1)));

  EXPECT_TRUE(g_error_matches(controller_call(led1, common, "GetEnabled").error.get(),
                              g_quark_from_static_string("other-quark"), 1));
  EXPECT_TRUE(g_error_matches(controller_call(led1, common, "GetIntensity").error.get(),
                              controller_errors(), 1));
  // The failure was used up by the call before, so led1 answers with its built-in intensity of
  // 255.
  EXPECT_EQ(printed(controller_call(led1, common, "GetIntensity")), "(255,)");
  // A GetAll reads the property without using up the failure meant for a Get.
  EXPECT_EQ(printed(call(controller, led0, properties, "GetAll", g_variant_new("(s)", common))),
            "({'SyncDayNight': <false>, 'ManualSetIntensity': <100>, 'AutomaticIntensity': "
            "<false>, 'UseDayNight': <false>, 'CardDetected': <true>},)");
  EXPECT_TRUE(
      g_error_matches(get(led0, common, "AutomaticIntensity").error.get(), controller_errors(), 9));
  EXPECT_EQ(printed(get(led0, common, "AutomaticIntensity")), "(<false>,)");
  EXPECT_TRUE(g_error_matches(
      logic("ActivateLight", g_variant_new("(sb)", "led0", TRUE)).error.get(), logic_errors(), 3));
  EXPECT_FALSE(logic("ActivateLight", g_variant_new("(sb)", "led0", TRUE)).error);

  std::string why;
  // A negative code is refused when it is armed, so no failure is left pending.
  EXPECT_FALSE(sim.control("FailNext", g_variant_new("(si)", "GetIntensity", -1), &why));
}

// A domain whose encoded error name would pass the bus's 255 characters is
// refused at once; up to that length the injected error arrives decoded.
TEST_F(Bus, FailNextInDomainTakesOnlyDomainsWhoseErrorNameFits) {
  struct row {
    std::string domain;
    int code;
    bool taken;
  };
  // GDBus sends an unregistered domain as a 36-character prefix, the encoded domain, ".Code" and
  // the number. Letters take one character, so 213 of them with code 1 give 36 + 213 + 5 + 1 =
  // 255, which fits, and 214 do not. A second digit in the code costs one letter. '-' and '.' take
  // three characters each, so 71 dashes also make 213, and 72 make 216, which is too long.
  const row cases[] = {
      {std::string(213, 'a'), 1, true},      {std::string(214, 'a'), 1, false},
      {std::string(212, 'a'), 99, true},     {std::string(212, 'a'), 100, false},
      {std::string(71, '-'), 1, true},       {std::string(72, '-'), 1, false},
      {std::string(90, '-'), 1, false},      {std::string(220, 'a'), 1, false},
      {"x" + std::string(70, '.'), 0, true},
  };
  for (const row& c : cases) {
    // Called over the bus and not through the environment's helper, so that the refusal's error
    // domain and code can be checked as well.
    const call_result injected =
        controller_call(root, "com.nofa.Corvane.Simulator", "FailNextInDomain",
                        g_variant_new("(ssi)", "GetIntensity", c.domain.c_str(), c.code));
    // Made for both kinds of row: it uses up an accepted failure, so the next row starts with none
    // pending, and shows that a refused one armed nothing.
    const call_result targeted = controller_call(led0, common, "GetIntensity");
    if (c.taken) {
      EXPECT_FALSE(injected.error) << c.domain << ": " << injected.text();
      // g_quark_from_string copies the name. The static variant would keep a pointer into this
      // table, which is gone when the test ends while the quark lasts as long as the process.
      EXPECT_TRUE(
          g_error_matches(targeted.error.get(), g_quark_from_string(c.domain.c_str()), c.code))
          << c.domain << ": " << targeted.text();
    } else {
      EXPECT_TRUE(g_error_matches(injected.error.get(), G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS))
          << c.domain << ": " << injected.text();
      EXPECT_EQ(printed(targeted), "(100,)") << c.domain;
    }
  }
}

TEST_F(Bus, ResetForgetsPendingFailuresAndState) {
  auto& sim = sim_environment::bus();
  ASSERT_TRUE(sim.fail_next("GetIntensity", 2));
  ASSERT_FALSE(logic("SetManualIntensity", g_variant_new("(si)", "led1", 7)).error);
  ASSERT_TRUE(sim.set_day(false));
  ASSERT_TRUE(sim.reset());
  // One answer checks two things: a surviving failure would give an error and a surviving manual
  // intensity would give 7, where the built-in value is 255.
  EXPECT_EQ(printed(controller_call(led1, common, "GetIntensity")), "(255,)");
  EXPECT_EQ(printed(get(root, common, "Day")), "(<true>,)");
}

// ---- What the logic service does to the controller ---------------------------

TEST_F(Bus, ManualIntensityTakesEffectUnlessAutomatic) {
  auto& sim = sim_environment::bus();
  // With automatic mode off, the stored manual value is also the effective one, so both reads give
  // 40.
  ASSERT_FALSE(logic("SetManualIntensity", g_variant_new("(si)", "led0", 40)).error);
  EXPECT_EQ(printed(get(led0, common, "ManualSetIntensity")), "(<40>,)");
  EXPECT_EQ(printed(controller_call(led0, common, "GetIntensity")), "(40,)");

  // Automatic: the sensor's level, darkest by day and brightest at night.
  ASSERT_FALSE(controller_call(led0, properties, "Set",
                               g_variant_new("(ssv)", common, "AutomaticIntensity",
                                             g_variant_new_boolean(TRUE)))
                   .error);
  EXPECT_EQ(printed(get(led0, common, "AutomaticIntensity")), "(<true>,)");
  EXPECT_EQ(printed(controller_call(led0, common, "GetIntensity")), "(0,)");
  ASSERT_TRUE(sim.set_day(false));
  EXPECT_EQ(printed(controller_call(led0, common, "GetIntensity")), "(100,)");
  // Accepted in automatic mode, but only stored: the light stays at the sensor's 100 until
  // automatic mode is switched off below, and then goes to 30 without being told again.
  ASSERT_FALSE(logic("SetManualIntensity", g_variant_new("(si)", "led0", 30)).error);
  EXPECT_EQ(printed(controller_call(led0, common, "GetIntensity")), "(100,)");

  ASSERT_FALSE(controller_call(led0, properties, "Set",
                               g_variant_new("(ssv)", common, "AutomaticIntensity",
                                             g_variant_new_boolean(FALSE)))
                   .error);
  EXPECT_EQ(printed(controller_call(led0, common, "GetIntensity")), "(30,)");
}

TEST_F(Bus, ManualAngleTakesEffectUnlessAutomatic) {
  ASSERT_FALSE(logic("SetManualAngleOfIllumination", g_variant_new("(si)", "led0", 25)).error);
  EXPECT_EQ(printed(get(led0, zoom, "ManualSetAngleOfIllumination")), "(<25>,)");
  EXPECT_EQ(printed(controller_call(led0, zoom, "GetCurrentAngleOfIllumination")), "(25,)");

  ASSERT_FALSE(
      logic("SetAutomaticAngleOfIlluminationMode", g_variant_new("(sb)", "led0", TRUE)).error);
  EXPECT_EQ(printed(get(led0, zoom, "AutomaticAngleOfIllumination")), "(<true>,)");
  // In automatic mode the angle goes to 60, the upper end of led0's range. The 30 set next is
  // stored without effect and applies once automatic mode ends.
  EXPECT_EQ(printed(controller_call(led0, zoom, "GetCurrentAngleOfIllumination")), "(60,)");
  ASSERT_FALSE(logic("SetManualAngleOfIllumination", g_variant_new("(si)", "led0", 30)).error);
  EXPECT_EQ(printed(controller_call(led0, zoom, "GetCurrentAngleOfIllumination")), "(60,)");

  ASSERT_FALSE(
      logic("SetAutomaticAngleOfIlluminationMode", g_variant_new("(sb)", "led0", FALSE)).error);
  EXPECT_EQ(printed(controller_call(led0, zoom, "GetCurrentAngleOfIllumination")), "(30,)");
}

TEST_F(Bus, ActivatedLightFollowsDayAndNightWhenSynchronised) {
  auto& sim = sim_environment::bus();
  // Activation comes before synchronisation, so the status first reads true by day. That makes the
  // later false the work of day/night mode and not of a light that was never on.
  ASSERT_FALSE(logic("ActivateLight", g_variant_new("(sb)", "led1", TRUE)).error);
  EXPECT_EQ(printed(controller_call(led1, common, "GetLightStatus")), "(true,)");

  ASSERT_FALSE(logic("SetLightSynchronizeDayNightMode", g_variant_new("(sb)", "led1", TRUE)).error);
  EXPECT_EQ(printed(get(led1, common, "SyncDayNight")), "(<true>,)");
  // UseDayNight is true only while both the logic service's SyncDayNight and the controller's own
  // switch are on; the controller's is on in the built-in device. Turning that switch off below
  // clears UseDayNight but leaves SyncDayNight as it was set.
  EXPECT_EQ(printed(get(led1, common, "UseDayNight")), "(<true>,)");
  EXPECT_EQ(printed(controller_call(led1, common, "GetLightStatus")), "(false,)");  // day
  ASSERT_TRUE(sim.set_day(false));
  EXPECT_EQ(printed(controller_call(led1, common, "GetLightStatus")), "(true,)");

  // The controller's own switch overrides the use of day/night.
  ASSERT_FALSE(
      controller_call(led1, common, "SetEnableSyncDayNight", g_variant_new("(b)", FALSE)).error);
  EXPECT_EQ(printed(get(led1, common, "UseDayNight")), "(<false>,)");
  EXPECT_EQ(printed(get(led1, common, "SyncDayNight")), "(<true>,)");

  // Disabling wins over activation: it is still night and the light is still activated, yet its
  // status becomes false.
  ASSERT_FALSE(controller_call(led1, common, "SetEnabled", g_variant_new("(b)", FALSE)).error);
  EXPECT_EQ(printed(controller_call(led1, common, "GetLightStatus")), "(false,)");
  // Only led1's part differs from the built-in inventory, in two places: EBL now ends in 0 and DNM
  // in 1.
  EXPECT_EQ(printed(controller_call(root, common, "GetAllLED")),
            "('LED0012L00057TYP002IRLID0010NRL0018EBL0011DNM0010STT0010AIN0010AIL0010"
            "L01060TYP005whiteLID0011NRL0014EBL0010DNM0011STT0010AIN0010AIL0010',)");
}

TEST_F(Bus, IndividualLedIntensitiesAreKeptPerType) {
  ASSERT_FALSE(controller_call(led1, common, "SetIndividualLEDIntensities",
                               g_variant_new_parsed("([1, 2, 3, 4], 'manual')"))
                   .error);
  // LED indexes start at 0, so this is led1's last LED. It gets 40 under 'automatic' while its
  // 'manual' value must stay 4, which a single shared store would overwrite.
  ASSERT_FALSE(controller_call(led1, common, "SetIndividualLEDIntensity",
                               g_variant_new("(iis)", 3, 40, "automatic"))
                   .error);
  EXPECT_EQ(printed(controller_call(led1, common, "GetIndividualLEDIntensities",
                                    g_variant_new("(s)", "manual"))),
            "([1, 2, 3, 4],)");
  EXPECT_EQ(printed(controller_call(led1, common, "GetIndividualLEDIntensity",
                                    g_variant_new("(is)", 3, "automatic"))),
            "(40,)");
}

// ---- Signals and the call log ------------------------------------------------

struct seen_changes {
  std::vector<std::string> changes;  // "path interface {changed}"
};

// Runs when the test iterates the main context, not at the moment the signal arrives.
void on_properties_changed(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                           const gchar*, GVariant* parameters, gpointer seen) {
  const char* interface = nullptr;
  GVariant* changed = nullptr;
  // "&s" borrows the interface name from the parameters, while "@a{sv}" hands over a new reference
  // that must be released, hence the owner below. The null skips the list of invalidated
  // properties.
  g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
  const variant_ptr owner{changed};
  const text_ptr text{g_variant_print(changed, FALSE)};
  static_cast<seen_changes*>(seen)->changes.push_back(std::string{path} + " " + interface + " " +
                                                      text.get());
}

// Only a property whose value changed is signalled: not state that methods
// read, nor a refused call, nor a value set again.
TEST_F(Bus, PropertyChangesAreSignalled) {
  seen_changes seen;
  const guint subscription = g_dbus_connection_signal_subscribe(
      connection(), controller, properties, "PropertiesChanged", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_properties_changed, &seen, nullptr);
  ASSERT_FALSE(controller_call(led0, common, "SetIntensity", g_variant_new("(i)", 50)).error);
  ASSERT_FALSE(controller_call(led0, common, "SetEnabled", g_variant_new("(b)", FALSE)).error);
  ASSERT_TRUE(logic("SetManualIntensity", g_variant_new("(si)", "led0", 1000)).error);
  const auto set_automatic_intensity = [&] {
    return controller_call(
        led0, properties, "Set",
        g_variant_new("(ssv)", common, "AutomaticIntensity", g_variant_new_boolean(TRUE)));
  };
  ASSERT_FALSE(set_automatic_intensity().error);
  ASSERT_FALSE(set_automatic_intensity().error);
  ASSERT_FALSE(logic("SetManualAngleOfIllumination", g_variant_new("(si)", "led0", 20)).error);
  ASSERT_TRUE(sim_environment::bus().set_power_sufficient(false));
  ASSERT_TRUE(sim_environment::bus().set_day(false));

  const std::vector<std::string> expected = {
      "/com/nofa/Corvane/led/0 com.nofa.Corvane.Common {'AutomaticIntensity': <true>}",
      "/com/nofa/Corvane/led/0 com.nofa.Corvane.Zoom {'ManualSetAngleOfIllumination': <20>}",
      "/com/nofa/Corvane com.nofa.Corvane.Common {'Day': <false>}",
  };
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (seen.changes.size() < expected.size() && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  g_dbus_connection_signal_unsubscribe(connection(), subscription);
  EXPECT_EQ(seen.changes, expected);
}

// Fetches the log and empties it, so a second call returns just what was logged in between. Each
// record is path, interface, member and printed arguments. If the call fails, the test is marked
// failed and the list is empty.
std::vector<std::vector<std::string>> take_call_log() {
  GError* raw = nullptr;
  const variant_ptr reply{g_dbus_connection_call_sync(
      sim_environment::bus().connection(), controller, root, "com.nofa.Corvane.Simulator",
      "TakeCallLog", nullptr, G_VARIANT_TYPE("(a(ssss))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      &raw)};
  const error_ptr error{raw};
  EXPECT_FALSE(error) << error->message;
  std::vector<std::vector<std::string>> calls;
  if (!reply) return calls;
  GVariantIter* entries = nullptr;
  g_variant_get(reply.get(), "(a(ssss))", &entries);
  // Reading an array this way allocates an iterator that has to be freed. The "&s" strings in the
  // loop point into the reply and are copied into the records before it is released.
  const variant_iter_ptr owner{entries};
  const char* fields[4] = {};
  while (
      g_variant_iter_next(entries, "(&s&s&s&s)", &fields[0], &fields[1], &fields[2], &fields[3])) {
    calls.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return calls;
}

TEST_F(Bus, CallLogShowsWhatArrivedWhere) {
  ASSERT_FALSE(
      controller_call(led0, common, "GetIndividualLEDIntensity", g_variant_new("(is)", 0, "manual"))
          .error);
  // The refused call has to appear in the log too: calls are recorded as they arrive, whatever
  // their outcome, and those to both services share one list in order.
  ASSERT_TRUE(logic("ActivateLight", g_variant_new("(sb)", "led12", TRUE)).error);
  ASSERT_FALSE(get(led0, common, "SyncDayNight").error);
  using logged_call = std::vector<std::string>;
  const std::vector<logged_call> expected = {
      {led0, common, "GetIndividualLEDIntensity", "(0, 'manual')"},
      {"/com/nofa/Tarsel", "com.nofa.Tarsel", "ActivateLight", "('led12', true)"},
      {led0, properties, "Get", "('com.nofa.Corvane.Common', 'SyncDayNight')"},
  };
  EXPECT_EQ(take_call_log(), expected);
  // Taking the log is not itself logged, or this second list would hold the first request.
  EXPECT_TRUE(take_call_log().empty());
}

// The values are copied into the array, so the local vector may go out of scope. The result is
// floating and is consumed by the call it is passed to.
GVariant* int_array_arguments(std::size_t count, const char* type) {
  const std::vector<gint32> values(count, 1);
  GVariant* array =
      g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), count, sizeof(gint32));
  return g_variant_new("(@ais)", array, type);
}

// Whatever a caller sends, a record stays small: large arguments are named
// only, long texts are cut.
TEST_F(Bus, CallLogRecordsAreBounded) {
  // A well-formed object path that names no light; D-Bus sets no length limit on paths, so it
  // reaches the service and its log.
  const std::string long_path = std::string{led0} + std::string(300, '7');
  const std::string controls(300, '\x01');  // printed as \u0001 each
  ASSERT_TRUE(controller_call(led0, common, "SetIndividualLEDIntensities",
                              int_array_arguments(8192, "manual"))
                  .error);
  ASSERT_TRUE(controller_call(led0, common, "SetIndividualLEDIntensity",
                              g_variant_new("(iis)", 0, 0, controls.c_str()))
                  .error);
  ASSERT_TRUE(controller_call(long_path.c_str(), common, "GetIntensity").error);

  const auto calls = take_call_log();
  // Fatal, because the lines below index the records. All three calls were refused, and all three
  // are logged.
  ASSERT_EQ(calls.size(), 3u);
  // The size is that of the serialised tuple: 8192 × 4 = 32768 bytes of integers, 7 for "manual"
  // with its terminator, and a 2-byte offset marking where the array ends.
  EXPECT_EQ(calls[0][3], "<(ais) of 32777 bytes, not shown>");
  // The 300 control characters would print as 1800, so the text is cut. The limit includes the
  // three dots, as it does for the path below.
  EXPECT_EQ(calls[1][3].size(), max_logged_arguments);
  EXPECT_EQ(calls[1][3].rfind("(0, 0, '\\u0001\\u0001", 0), 0u) << calls[1][3];
  EXPECT_EQ(calls[1][3].substr(calls[1][3].size() - 3), "...");
  EXPECT_EQ(calls[2][0], long_path.substr(0, max_logged_path - 3) + "...");
}

// Sent without waiting for the replies; calls on one object are handled in
// the order sent (GDBus hands calls on a subtree, the lights, over one step
// later than calls on the root).
void send_without_reply(const char* path, const char* member) {
  const object_ptr<GDBusMessage> message{
      g_dbus_message_new_method_call(controller, path, common, member)};
  // Tells the service not to answer, so no replies pile up for calls nobody waits on.
  g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  GError* raw = nullptr;
  g_dbus_connection_send_message(sim_environment::bus().connection(), message.get(),
                                 G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &raw);
  const error_ptr error{raw};
  EXPECT_FALSE(error) << error->message;
}

TEST_F(Bus, CallLogKeepsTheMostRecentCalls) {
  // One call more than the log holds, with the odd one first, so the oldest record has to go. All
  // of them use the root, as TakeCallLog does, so it is handled after them and none is still on
  // its way when the log is read.
  send_without_reply(root, "GetAllLED");
  for (std::size_t call = 0; call < call_log_capacity; ++call) {
    send_without_reply(root, "GetNbrOfLEDs");
  }
  const auto calls = take_call_log();
  ASSERT_EQ(calls.size(), call_log_capacity);
  // The size alone would also fit a log that stops recording when full; a first record other than
  // GetAllLED shows that the oldest was dropped.
  EXPECT_EQ(calls.front()[2], "GetNbrOfLEDs");
}

}  // namespace
}  // namespace tarsel::sim
