// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarsel.hpp against tarsel.h: for one call of each shape, every reply of a
// table goes to the C function and to the C++ call (its std::nothrow form and
// its callback form), which must give the same value or the same domain,
// code and message, the code in the category its domain belongs to.
#include "cpp_test_support.hpp"
#include "harness/refusals.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarsel::test {
namespace {

using c_runner = std::function<std::string(const char* light_id)>;
using cpp_runner = std::function<std::string(const tarsel::light& led, bool async)>;

// The outcome of a C call that returned `ok`, with `value` printing its
// outputs on success.
template <typename Print>
std::string c_outcome(int ok, GError* raw_error, Print&& value) {
  // The error is owned from the first line on, so it is freed on either path out.
  const internal::error_ptr failure{raw_error};
  // The fallback text matches nothing the C++ side can print, which starts with "error ", "value "
  // or is "ok". A C call that fails without setting its error therefore fails the comparison.
  if (!ok) return failure ? printed(*failure) : "failed without an error";
  // The printer runs only after success, so output variables are not read when the call has
  // failed.
  return value();
}

// A getter of an int, or with `flag` of a gboolean.
template <bool flag = false, typename Call>
c_runner c_getter(Call call) {
  // The call is captured by copy, because the returned lambda outlives the parameter of c_getter.
  return [call](const char* light_id) {
    // gboolean is a typedef of int, so one variable serves both kinds of getter.
    int value = 0;
    GError* failure = nullptr;
    const int ok = call(light_id, &value, &failure);
    return c_outcome(ok, failure, [&] {
      // With flag set, a 1 from C prints as "value true", as a C++ bool does; without it the text
      // would be "value 1" and differ.
      return "value " + (flag ? printed_value(value != 0) : printed_value(value));
    });
  };
}

// Takes calls whose one input is the identifier. Rows with further arguments wrap the C function
// in a lambda that fixes them, such as the 70 of the "setter" row.
template <typename Call>
c_runner c_setter(Call call) {
  return [call](const char* light_id) {
    GError* failure = nullptr;
    const int ok = call(light_id, &failure);
    // This is the text printed() gives for a successful result<void>.
    return c_outcome(ok, failure, [] { return std::string{"ok"}; });
  };
}

// Takes over the list on success. The C++ call returns a single range where C returns a list, so
// the first element alone is compared: the reply ([(0, 100), (5, 50)],) should print "value
// 0..100" on both sides.
std::string c_ranges(int ok, GError* failure, GList* ranges) {
  return c_outcome(ok, failure, [&] {
    const auto* first = static_cast<const TarselRange*>(ranges->data);
    // The text is complete before the list is freed, since first points into the list's own data.
    std::string text = "value " + printed_value(tarsel::range{first->lower, first->upper});
    g_list_free_full(ranges, ts_free_range_list_elem);
    return text;
  });
}

// The identifier is ignored because the inventory covers the whole device; the parameter is there
// to fit c_runner.
std::string c_inventory(const char*) {
  TarselLightInfo* infos = nullptr;
  int count = 0;
  GError* failure = nullptr;
  const int ok = ts_get_light_info(&infos, &count, &failure);
  return c_outcome(ok, failure, [&] {
    std::vector<tarsel::light_info> all;
    for (int i = 0; i < count; ++i) {
      const TarselLightInfo& each = infos[i];
      // The initialisers are positional, so they must stay in the order of light_info's members.
      // Null strings become empty ones, as a std::string cannot be built from null, and each
      // gboolean is reduced to true or false.
      all.push_back({each.light_id ? each.light_id : "", each.type ? each.type : "",
                     each.enabled != 0, each.sync_day_night != 0, each.state != 0,
                     each.automatic_intensity != 0, each.automatic_angle_of_illumination != 0,
                     each.number_of_leds, each.error != 0, each.message});
    }
    // The entries were copied into all first, so the C array and its strings can go before the
    // text is made.
    ts_get_light_info_free(infos, count);
    return "value " + printed_value(all);
  });
}

// The C++ forms of one call: `blocking()` gives its std::nothrow result,
// `start(callback)` starts its callback form.
template <typename T, typename Blocking, typename Start>
std::string cpp_outcome(bool async, Blocking&& blocking, Start&& start) {
  // Just the chosen form runs, so each use makes one call. Both arms give a result<T>, and
  // via_callback() returns after the callback has come, so the two forms print through the same
  // function.
  return printed(async ? via_callback<T>(std::forward<Start>(start)) : blocking());
}

// One row of the table: the same request written for C and for C++, with the replies to try on it.
// The name also becomes part of the test's name through case_name(), so names must stay distinct
// once their spaces and commas are gone.
struct parity_case {
  const char* name;
  c_runner c;
  cpp_runner cpp;
  // g_variant_new_parsed texts of replies the call reads as its value (none
  // for a call refused before it is sent).
  std::vector<const char*> values;
  // Whether the table of bad identifiers applies (not to device-wide calls).
  bool bad_ids = true;
  // Scripts a call that answers alike in every row (nullptr: none).
  void (*fixed)(fake_service&) = nullptr;
};

// clang-format off
const std::vector<parity_case>& cases() {
  // A static local is built on first use, so both suites find a full table when they are
  // registered, whatever the order of static initialisation.
  static const std::vector<parity_case> all = {
      {"method getter", c_getter(ts_get_number_of_leds),
       [](const tarsel::light& led, bool async) {
         // Capturing led by reference works because cpp_outcome() finishes the call, callback
         // included, before it returns.
         return cpp_outcome<int>(async, [&] { return led.number_of_leds(std::nothrow); },
                                 [&](auto done) { return led.number_of_leds_async(done); });
       },
       {"(12,)", "(-3,)", "(true,)"}},
      {"flag getter", c_getter<true>(ts_get_enabled),
       [](const tarsel::light& led, bool async) {
         return cpp_outcome<bool>(async, [&] { return led.enabled(std::nothrow); },
                                  [&](auto done) { return led.enabled_async(done); });
       },
       {"(true,)", "(false,)"}},
      {"setter", c_setter([](const char* id, GError** e) { return ts_set_intensity(id, 70, e); }),
       [](const tarsel::light& led, bool async) {
         // Keep the 70 in step with the C half of the row: the test compares outcomes, not the
         // arguments that were sent.
         return cpp_outcome<void>(async, [&] { return led.set_intensity(70, std::nothrow); },
                                  [&](auto done) { return led.set_intensity_async(70, done); });
       },
       {"()"}},
      {"double setter",
       c_setter([](const char* id, GError** e) { return ts_set_power_intensity(id, 0.25, e); }),
       [](const tarsel::light& led, bool async) {
         return cpp_outcome<void>(async, [&] { return led.set_power_intensity(0.25, std::nothrow); },
                                  [&](auto done) { return led.set_power_intensity_async(0.25, done); });
       },
       {"()"}},
      {"property getter", c_getter(ts_get_manual_intensity),
       [](const tarsel::light& led, bool async) {
         // The replies below differ in shape: a number inside a variant, a string inside a
         // variant, and a bare number. Whatever C makes of each, C++ must make the same.
         return cpp_outcome<int>(async, [&] { return led.manual_intensity(std::nothrow); },
                                 [&](auto done) { return led.manual_intensity_async(done); });
       },
       {"(<33>,)", "(<'33'>,)", "(33,)"}},
      {"property setter",
       c_setter([](const char* id, GError** e) { return ts_set_automatic_intensity(id, TRUE, e); }),
       [](const tarsel::light& led, bool async) {
         return cpp_outcome<void>(async, [&] { return led.set_automatic_intensity(true, std::nothrow); },
                                  [&](auto done) { return led.set_automatic_intensity_async(true, done); });
       },
       {"()"}},
      {"text getter",
       [](const char* id) {
         char* type = nullptr;
         GError* e = nullptr;
         const int ok = ts_get_led_type(id, &type, &e);
         // Building a std::string from a null pointer is undefined, so the conversion sits in the
         // printer, which runs only on success.
         const std::string text = c_outcome(ok, e, [&] { return "value " + printed_value(std::string{type}); });
         // g_free() accepts null, so this also serves the path where no text was returned.
         g_free(type);
         return text;
       },
       [](const tarsel::light& led, bool async) {
         return cpp_outcome<std::string>(async, [&] { return led.led_type(std::nothrow); },
                                         [&](auto done) { return led.led_type_async(done); });
       },
       {"('IR',)", "('',)"}},
      {"ranges",
       [](const char* id) {
         GList* ranges = nullptr;
         GError* e = nullptr;
         const int ok = ts_get_valid_intensity(id, &ranges, &e);
         // Hands the list over: c_ranges() frees it once it has been printed.
         return c_ranges(ok, e, ranges);
       },
       [](const tarsel::light& led, bool async) {
         return cpp_outcome<tarsel::range>(async, [&] { return led.valid_intensities(std::nothrow); },
                                           [&](auto done) { return led.valid_intensities_async(done); });
       },
       {"([(0, 100), (5, 50)],)", "(@a(ii) [],)", "([(100, 0)],)"}},
      {"one LED",
       [](const char* id) {
         int value = 0;
         GError* e = nullptr;
         // C takes the output pointer between the LED number and the intensity type; the C++ call
         // below takes just the number and the type.
         const int ok = ts_get_individual_led_intensity(id, 2, &value, TARSEL_INTENSITY_MANUAL, &e);
         return c_outcome(ok, e, [&] { return "value " + printed_value(value); });
       },
       [](const tarsel::light& led, bool async) {
         const auto manual = tarsel::intensity_type::manual;
         return cpp_outcome<int>(async, [&] { return led.led_intensity(2, manual, std::nothrow); },
                                 [&](auto done) { return led.led_intensity_async(2, manual, done); });
       },
       {"(17,)"}},
      {"LED array getter",
       [](const char* id) {
         int* values = nullptr;
         int count = 0;
         GError* e = nullptr;
         const int ok =
             ts_get_individual_led_intensities(id, &values, &count, TARSEL_INTENSITY_AUTOMATIC, &e);
         const std::string text = c_outcome(ok, e, [&] {
           // The iterator pair copies count values. For the reply ([5, 7],) the text is "value 2:
           // 5 7"; with a count of 0 it is "value 0:".
           return "value " + printed_value(std::vector<int>(values, values + count));
         });
         // The values were copied into the text above, so the array can be freed now; a null
         // pointer from a failed call does no harm here.
         g_free(values);
         return text;
       },
       [](const tarsel::light& led, bool async) {
         const auto automatic = tarsel::intensity_type::automatic;
         return cpp_outcome<std::vector<int>>(
             async, [&] { return led.led_intensities(automatic, std::nothrow); },
             [&](auto done) { return led.led_intensities_async(automatic, done); });
       },
       {"([5, 7],)", "(@ai [],)"}},
      {"LED array setter",
       c_setter([](const char* id, GError** e) {
         // C is told the length 3 separately, while C++ takes it from the vector, so a change to
         // the values here must be repeated there and in the count.
         const int values[] = {1, 2, 3};
         return ts_set_individual_led_intensities(id, values, 3, TARSEL_INTENSITY_MANUAL, e);
       }),
       [](const tarsel::light& led, bool async) {
         const std::vector<int> values{1, 2, 3};
         const auto manual = tarsel::intensity_type::manual;
         return cpp_outcome<void>(async, [&] { return led.set_led_intensities(values, manual, std::nothrow); },
                                  [&](auto done) { return led.set_led_intensities_async(values, manual, done); });
       },
       {"()"}},
      {"LED array setter, no values",
       c_setter([](const char* id, GError** e) {
         // Null with a count of 0 is the C match for the empty vector below. The row lists no
         // replies, so the main test expects no success from it. Its bad_ids must stay false,
         // because the identifier test calls values.front(), which is undefined on an empty
         // vector.
         return ts_set_individual_led_intensities(id, nullptr, 0, TARSEL_INTENSITY_MANUAL, e);
       }),
       [](const tarsel::light& led, bool async) {
         const std::vector<int> none;
         const auto manual = tarsel::intensity_type::manual;
         return cpp_outcome<void>(async, [&] { return led.set_led_intensities(none, manual, std::nothrow); },
                                  [&](auto done) { return led.set_led_intensities_async(none, manual, done); });
       },
       {}, false},
      {"inventory", c_inventory,
       [](const tarsel::light&, bool async) {
         // The light passed in is unused: these are free functions that concern the whole device,
         // so bad_ids is false as well.
         return cpp_outcome<std::vector<tarsel::light_info>>(
             async, [] { return tarsel::lights(std::nothrow); },
             [](auto done) { return tarsel::lights_async(done); });
       },
       {"('LED0011L00058TYP003abcLID0013NRL0018EBL0011DNM0010STT0011AIN0011AIL0010',)",
        "('LED0011L00028TYP002IR',)", "('XYZ0x1LED0011',)", "('',)"},
       false},
      {"number of lights",
       [](const char*) {
         int count = 0;
         GError* e = nullptr;
         const int ok = ts_get_number_of_lights(&count, &e);
         return c_outcome(ok, e, [&] { return "value " + printed_value(count); });
       },
       [](const tarsel::light&, bool async) {
         return cpp_outcome<int>(async, [] { return tarsel::number_of_lights(std::nothrow); },
                                 [](auto done) { return tarsel::number_of_lights_async(done); });
       },
       {"(4,)", "(0,)"}, false,
       [](fake_service& services) {
         services.on_get_property("/com/nofa/Corvane/led/0", "com.nofa.Corvane.Common",
                                  "CardDetected", reply_value(g_variant_new_parsed("(<true>,)")));
       }},
      {"capability probe",
       [](const char*) { return "value " + std::to_string(ts_get_service_capability()); },
       [](const tarsel::light&, bool async) {
         // The blocking capabilities() takes no std::nothrow and returns its result directly, so
         // this row picks the form itself and does not go through cpp_outcome().
         const tarsel::result<tarsel::capability_set> features =
             async ? via_callback<tarsel::capability_set>(
                         [](auto done) { return tarsel::capabilities_async(done); })
                   : tarsel::capabilities();
         // The C function has no error output and its half prints "value" whatever the reply. An
         // error printed here would never match it, so the row also requires C++ to give a set of
         // bits for every refusal.
         return features ? "value " + std::to_string(features->bits()) : printed(features.error());
       },
       {"(true,)", "(false,)", "(1,)", "(<true>,)"}, false},
      {"logic command",
       c_setter([](const char* id, GError** e) { return ts_set_manual_intensity(id, 60, e); }),
       [](const tarsel::light& led, bool async) {
         return cpp_outcome<void>(async, [&] { return led.set_manual_intensity(60, std::nothrow); },
                                  [&](auto done) { return led.set_manual_intensity_async(60, done); });
       },
       {"()"}},
      {"logic flag command",
       c_setter([](const char* id, GError** e) { return ts_activate_light(id, FALSE, e); }),
       [](const tarsel::light& led, bool async) {
         // Passing false here complements the property setter row, which sends true.
         return cpp_outcome<void>(async, [&] { return led.activate(false, std::nothrow); },
                                  [&](auto done) { return led.activate_async(false, done); });
       },
       {"()"}},
  };
  return all;
}
// clang-format on

class CppParity : public ::testing::TestWithParam<parity_case> {
 protected:
  // Runs before the test body, so the fixed answer is already scripted when the first reply of the
  // table is set.
  void SetUp() override {
    if (GetParam().fixed) GetParam().fixed(services);
  }

  // C with `c_id`, C++ with a light of `cpp_id`, each C++ form.
  void expect_same(const std::string& label, const char* c_id, const std::string& cpp_id) {
    // C goes first and its text is the expectation for both C++ forms, each of which makes a call
    // of its own against the same scripted reply.
    const std::string c = GetParam().c(c_id);
    const tarsel::light led{cpp_id};
    EXPECT_EQ(GetParam().cpp(led, false), c) << label << ", blocking";
    EXPECT_EQ(GetParam().cpp(led, true), c) << label << ", callback";
    // Looking at the C text is enough: had a C++ form differed, the checks above would have failed
    // already. Errors start with "error" and are not counted.
    if (c.starts_with("value") || c == "ok") ++successes;
  }

  // GoogleTest builds a new fixture for each test, so scripted replies, recorded calls and the
  // success count start afresh with every row.
  fake_service services{{"com.nofa.Corvane", "com.nofa.Tarsel"}};
  int successes = 0;
};

// The calls that take a light identifier.
class CppParityOfLights : public CppParity {};

// Returns copies, which is fine for the temporary given to ValuesIn below, as ValuesIn copies the
// elements it is given.
std::vector<parity_case> light_cases() {
  std::vector<parity_case> per_light;
  for (const parity_case& each : cases())
    if (each.bad_ids) per_light.push_back(each);
  return per_light;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// parity_case. Without it a failing row would be shown as raw bytes.
void PrintTo(const parity_case& each, std::ostream* out) {
  *out << each.name;
}

TEST_P(CppParity, EveryReplyGivesTheOutcomeOfC) {
  for (const char* value : GetParam().values) {
    // The table text is a format string to g_variant_new_parsed(), where a percent sign asks for a
    // further argument and a malformed text aborts the program. New rows must be complete GVariant
    // texts without one.
    services.on("*", "*", "*", reply_value(g_variant_new_parsed(value)));
    expect_same(value, "led3", "led3");
  }
  // The table must reach the success path, or it compares failures only.
  EXPECT_EQ(successes > 0, !GetParam().values.empty());
  // The refusals come after the success check, so nothing in this loop can stand in for a reply of
  // the table that failed to reach the success path.
  for (const scripted_reply& each : refusals()) {
    services.on("*", "*", "*", each.response);
    expect_same(each.label, "led3", "led3");
  }
}

TEST_P(CppParityOfLights, BadIdentifiersGiveTheOutcomeOfC) {
  // A good reply stands ready, so an identifier that only one side let through would give a value
  // there and an error on the other. front() is defined because each row with bad_ids set lists at
  // least one reply.
  services.on("*", "*", "*", reply_value(g_variant_new_parsed(GetParam().values.front())));
  // Refused by the rule; refused as an object path (with its line).
  for (const char* light_id : {"ledx", "led7/8"}) expect_same(light_id, light_id, light_id);
  // C cannot be given the NUL byte; C++ refuses the identifier as C refuses
  // a malformed one, and sends nothing.
  services.clear_calls();
  // The length 6 counts l, e, d, 1, the NUL and x. Without it the string would end at the NUL and
  // become the well-formed "led1".
  expect_same("NUL inside", "ledx", std::string{"led1\0x", 6});
  // The calls were cleared just before, so this covers the C call and both C++ forms: all three
  // must refuse without sending.
  EXPECT_TRUE(services.calls().empty());
}

// GoogleTest allows letters, digits and underscores in these names, so "LED array setter, no
// values" becomes "LEDarraysetternovalues", still distinct from "LEDarraysetter".
std::string case_name(const ::testing::TestParamInfo<parity_case>& test) {
  std::string name = test.param.name;
  std::erase_if(name, [](char c) { return c == ' ' || c == ','; });
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachShape, CppParity, ::testing::ValuesIn(cases()), case_name);
// Deriving from CppParity shares the fixture but not its tests, so this suite needs its own
// instantiation and runs just the identifier test.
INSTANTIATE_TEST_SUITE_P(EachShape, CppParityOfLights, ::testing::ValuesIn(light_cases()),
                         case_name);

// The throwing form throws what the std::nothrow form gives, and the
// library's codes compare equal to tarsel::errc.
TEST(CppErrors, ThrownErrorIsTheResultsError) {
  // Each controller code goes through both forms, so the thrown error is compared with a result
  // made from the same scripted reply.
  fake_service services{{"com.nofa.Corvane"}};
  for (int code = 1; code <= 10; ++code) {
    services.on("*", "*", "*", reply_corvane_error(code));
    const tarsel::light led{"led1"};
    const tarsel::result<int> outcome = led.intensity(std::nothrow);
    ASSERT_FALSE(outcome);
    try {
      (void)led.intensity();
      // Reached only if the call above did not throw. It records the failure and lets the loop go
      // on to the next code.
      ADD_FAILURE() << "nothing thrown for controller code " << code;
    } catch (const tarsel::error& e) {
      // The printed text holds domain, code, category and message, so one comparison covers all
      // four.
      EXPECT_EQ(printed(e), printed(outcome.error()));
      // Codes that land in another category have no errc to compare with; for those the printed
      // comparison above is the whole check.
      if (e.code().category() == tarsel::library_category()) {
        EXPECT_EQ(e.code(), static_cast<tarsel::errc>(e.code().value()));
        EXPECT_EQ(e.domain(), "tarsel-error-quark");
      }
    }
  }
  try {
    // Needs no scripted reply, since the identifier is refused before anything is sent. Catching
    // by the standard base class shows that code() and what() survive without naming
    // tarsel::error.
    tarsel::light{"ledx"}.set_intensity(1);
    ADD_FAILURE() << "nothing thrown for a bad identifier";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), tarsel::errc::invalid_light_id);
    // The text must be the C message and nothing more, although a std::system_error usually adds
    // the code's own description to the message it is given.
    EXPECT_STREQ(e.what(), tarsel_get_error_message(TARSEL_ERROR_INVALID_LIGHT_ID));
  }
}

// The C++ time-out is the C one, in std::chrono units.
TEST(CppCallTimeout, IsTheProcessesCallTimeout) {
  // The time-out belongs to the whole process, so the old value is kept and put back at the end
  // for the tests that run after this one.
  const auto before = tarsel::call_timeout();
  // count() is compared with the C value directly, which holds only while call_timeout() counts in
  // milliseconds.
  EXPECT_EQ(before.count(), ts_get_call_timeout_ms());
  // Given in seconds to exercise the conversion: 2 s must read back as 2000 in C and as 2000 ms in
  // C++.
  tarsel::set_call_timeout(std::chrono::seconds{2});
  EXPECT_EQ(ts_get_call_timeout_ms(), 2000);
  EXPECT_EQ(tarsel::call_timeout(), std::chrono::milliseconds{2000});
  tarsel::set_call_timeout(before);
  EXPECT_EQ(tarsel::call_timeout(), before);
}

}  // namespace
}  // namespace tarsel::test
