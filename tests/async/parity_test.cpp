// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The asynchronous forms against the blocking ones: for every function, every
// reply of a table goes through both, and the result, error, outputs,
// diagnostic lines and bus traffic must be the same; and the callback comes
// in the context of the thread that called _async.
#include "bus/bus_test_support.hpp"
#include "harness/async_wait.hpp"
#include "harness/log_capture.hpp"
#include "harness/refusals.hpp"
#include "support/public_header.hpp"

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarsel::test {
namespace {

#define PAIR(name) name##_async, name##_finish
// The blocking form and the asynchronous pair of one function.
#define FORMS(name) name, PAIR(name)

// Calls the blocking (async false) or the asynchronous form; gives the
// outputs as text, whatever the outcome, so that "written only on success"
// is compared too.
using form_runner =
    std::function<std::string(bool async, const char* light_id, int* result, GError** error)>;

template <auto blocking, auto async, auto finish, typename Value>
std::string read_value(bool use_async, const char* light_id, int* result, GError** error) {
  Value value = untouched;
  *result = use_async ? via_async<async, finish>(light_id, &value, error)
                      : blocking(light_id, &value, error);
  return std::to_string(value);
}

// The same for a getter of the device, which takes no identifier.
template <auto blocking, auto async, auto finish, typename Value>
std::string read_device_value(bool use_async, const char*, int* result, GError** error) {
  Value value = untouched;
  *result = use_async ? via_async<async, finish>(&value, error) : blocking(&value, error);
  return std::to_string(value);
}

// A function that takes an identifier and `inputs`, and hands out nothing.
template <auto blocking, auto async, auto finish, typename... Inputs>
form_runner sets(Inputs... inputs) {
  return [=](bool use_async, const char* light_id, int* result, GError** error) {
    *result = use_async ? via_async<async, finish>(light_id, inputs..., error)
                        : blocking(light_id, inputs..., error);
    return std::string{};
  };
}

template <auto blocking, auto async, auto finish>
std::string read_ranges(bool use_async, const char* light_id, int* result, GError** error) {
  GList* ranges = nullptr;
  *result = use_async ? via_async<async, finish>(light_id, &ranges, error)
                      : blocking(light_id, &ranges, error);
  std::string printed = "[";
  for (GList* each = ranges; each; each = each->next) {
    const auto* range = static_cast<const TarselRange*>(each->data);
    printed += std::to_string(range->lower) + ".." + std::to_string(range->upper) + " ";
  }
  g_list_free_full(ranges, ts_free_range_list_elem);
  return printed + "]";
}

std::string print_text(char* text) {
  std::string printed = text ? std::string{"'"} + text + "'" : "NULL";
  g_free(text);
  return printed;
}

std::string print_info(const TarselLightInfo& info) {
  std::ostringstream out;
  out << (info.light_id ? info.light_id : "NULL") << " " << (info.type ? info.type : "NULL") << " "
      << info.enabled << info.sync_day_night << info.state << info.automatic_intensity
      << info.automatic_angle_of_illumination << " " << info.number_of_leds << " " << info.error
      << " " << (info.message ? info.message : "NULL") << "; ";
  return out.str();
}

struct parity_case {
  // The function, as the header declares it.
  const char* name;
  form_runner run;
  // g_variant_new_parsed texts of replies the function reads as its value.
  std::vector<const char*> values;
  // Scripts a call that answers alike in every row (nullptr: none).
  void (*fixed)(fake_service&) = nullptr;
};

// A method's reply and a property's, so that each getter meets the one it
// reads and the other as a wrong one.
const std::vector<const char*> numbers = {"(12,)", "(<33>,)", "(-3,)", "(true,)", "(<'33'>,)"};
const std::vector<const char*> flags = {"(true,)", "(false,)", "(<true>,)", "(1,)"};
const std::vector<const char*> no_value = {"()"};
const std::vector<const char*> inventories = {
    "('LED0011L00058TYP003abcLID0013NRL0018EBL0011DNM0010STT0011AIN0011AIL0010',)",
    "('LED0011L00028TYP002IR',)", "('XYZ0x1LED0011',)", "('',)"};
const std::vector<const char*> range_lists = {"([(0, 100), (5, 50)],)", "(@a(ii) [],)",
                                              "([(100, 0)],)"};

// Every function of the header with an asynchronous form (the coverage
// test below holds the table to that).
// clang-format off
const std::vector<parity_case>& cases() {
  static const std::vector<parity_case> all = {
      {"ts_set_intensity", sets<FORMS(ts_set_intensity)>(70), no_value},
      {"ts_get_intensity", read_value<FORMS(ts_get_intensity), int>, numbers},
      {"ts_set_manual_on", sets<FORMS(ts_set_manual_on)>(TRUE), no_value},
      {"ts_set_enabled", sets<FORMS(ts_set_enabled)>(FALSE), no_value},
      {"ts_get_enabled", read_value<FORMS(ts_get_enabled), gboolean>, flags},
      {"ts_get_sync_day_night", read_value<FORMS(ts_get_sync_day_night), gboolean>, flags},
      {"ts_get_manual_intensity", read_value<FORMS(ts_get_manual_intensity), int>, numbers},
      {"ts_get_number_of_leds", read_value<FORMS(ts_get_number_of_leds), int>, numbers},
      {"ts_set_automatic_intensity", sets<FORMS(ts_set_automatic_intensity)>(TRUE), no_value},
      {"ts_get_automatic_intensity", read_value<FORMS(ts_get_automatic_intensity), gboolean>,
       flags},
      {"ts_get_use_day_night", read_value<FORMS(ts_get_use_day_night), gboolean>, flags},
      {"ts_set_enable_sync_day_night", sets<FORMS(ts_set_enable_sync_day_night)>(TRUE), no_value},
      {"ts_get_enable_sync_day_night", read_value<FORMS(ts_get_enable_sync_day_night), gboolean>,
       flags},
      {"ts_get_led_type",
       [](bool a, const char* id, int* r, GError** e) {
         char* type = nullptr;
         *r = a ? via_async<PAIR(ts_get_led_type)>(id, &type, e) : ts_get_led_type(id, &type, e);
         return print_text(type);
       },
       {"('IR',)", "('',)"}},
      {"ts_get_light_status", read_value<FORMS(ts_get_light_status), gboolean>, flags},
      {"ts_set_individual_led_intensity",
       sets<FORMS(ts_set_individual_led_intensity)>(1, 40, TARSEL_INTENSITY_AUTOMATIC), no_value},
      {"ts_get_individual_led_intensity",
       [](bool a, const char* id, int* r, GError** e) {
         int value = untouched;
         *r = a ? via_async<PAIR(ts_get_individual_led_intensity)>(id, 2, TARSEL_INTENSITY_MANUAL,
                                                                   &value, e)
                : ts_get_individual_led_intensity(id, 2, &value, TARSEL_INTENSITY_MANUAL, e);
         return std::to_string(value);
       },
       {"(17,)", "([17],)"}},
      {"ts_set_individual_led_intensities",
       [](bool a, const char* id, int* r, GError** e) {
         const int values[] = {1, 2, 3};
         *r = a ? via_async<PAIR(ts_set_individual_led_intensities)>(
                      id, static_cast<const int*>(values), 3, TARSEL_INTENSITY_MANUAL, e)
                : ts_set_individual_led_intensities(id, values, 3, TARSEL_INTENSITY_MANUAL, e);
         return std::string{};
       },
       no_value},
      {"ts_get_individual_led_intensities",
       [](bool a, const char* id, int* r, GError** e) {
         int* values = nullptr;
         int count = untouched;
         *r = a ? via_async<PAIR(ts_get_individual_led_intensities)>(
                      id, TARSEL_INTENSITY_AUTOMATIC, &values, &count, e)
                : ts_get_individual_led_intensities(id, &values, &count,
                                                    TARSEL_INTENSITY_AUTOMATIC, e);
         std::string printed = std::to_string(count) + ":";
         for (int i = 0; values && i < count; ++i) printed += " " + std::to_string(values[i]);
         g_free(values);
         return printed;
       },
       {"([5, 7],)", "(@ai [],)"}},
      {"ts_change_angle_of_illumination", sets<FORMS(ts_change_angle_of_illumination)>(30),
       no_value},
      {"ts_get_current_angle_of_illumination",
       read_value<FORMS(ts_get_current_angle_of_illumination), int>, numbers},
      {"ts_get_manual_angle_of_illumination",
       read_value<FORMS(ts_get_manual_angle_of_illumination), int>, numbers},
      {"ts_get_automatic_angle_of_illumination",
       read_value<FORMS(ts_get_automatic_angle_of_illumination), gboolean>, flags},
      {"ts_set_power_intensity", sets<FORMS(ts_set_power_intensity)>(0.5), no_value},
      {"ts_get_valid_angle_of_views", read_ranges<FORMS(ts_get_valid_angle_of_views)>, range_lists},
      {"ts_get_valid_intensity", read_ranges<FORMS(ts_get_valid_intensity)>, range_lists},
      {"ts_get_ir_cut_filter_available",
       read_device_value<FORMS(ts_get_ir_cut_filter_available), gboolean>, flags},
      {"ts_get_day", read_device_value<FORMS(ts_get_day), gboolean>, flags},
      {"ts_get_number_of_lights", read_device_value<FORMS(ts_get_number_of_lights), int>,
       {"(4,)", "(0,)"},
       [](fake_service& services) {
         services.on_get_property(light_path("0"), common, "CardDetected",
                                  reply_value(g_variant_new_parsed("(<true>,)")));
       }},
      {"ts_get_light_info",
       [](bool a, const char*, int* r, GError** e) {
         TarselLightInfo* infos = nullptr;
         int count = untouched;
         *r = a ? via_async<PAIR(ts_get_light_info)>(&infos, &count, e)
                : ts_get_light_info(&infos, &count, e);
         std::string printed = std::to_string(count) + ": ";
         for (int i = 0; *r == 1 && i < count; ++i) printed += print_info(infos[i]);
         if (*r == 1) ts_get_light_info_free(infos, count);
         return printed;
       },
       inventories},
      {"ts_get_light_info_list",
       [](bool a, const char*, int* r, GError** e) {
         GList* infos = nullptr;
         *r = a ? via_async<PAIR(ts_get_light_info_list)>(&infos, e)
                : ts_get_light_info_list(&infos, e);
         std::string printed;
         for (GList* each = infos; each; each = each->next)
           printed += print_info(*static_cast<const TarselLightInfo*>(each->data));
         g_list_free_full(infos, reinterpret_cast<GDestroyNotify>(tarsel_light_info_free));
         return printed;
       },
       inventories},
      {"ts_get_service_capability",
       [](bool a, const char*, int* r, GError** e) {
         *r = a ? via_async<PAIR(ts_get_service_capability)>(e) : ts_get_service_capability();
         return std::string{};
       },
       {"(true,)", "(false,)", "(1,)", "(<true>,)"}},
      {"ts_activate_light", sets<FORMS(ts_activate_light)>(FALSE), no_value},
      {"ts_set_manual_intensity", sets<FORMS(ts_set_manual_intensity)>(60), no_value},
      {"ts_set_automatic_angle_of_illumination",
       sets<FORMS(ts_set_automatic_angle_of_illumination)>(TRUE), no_value},
      {"ts_set_manual_angle_of_illumination",
       sets<FORMS(ts_set_manual_angle_of_illumination)>(25), no_value},
      {"ts_set_sync_day_night", sets<FORMS(ts_set_sync_day_night)>(TRUE), no_value},
  };
  return all;
}
// clang-format on

class AsyncParity : public ::testing::TestWithParam<parity_case> {
 protected:
  // Everything a caller can observe of one call, as one text so that a
  // difference shows where it lies.
  std::string observe(bool use_async, const char* light_id) {
    services.clear_calls();
    const log_capture lines;
    GError* raw_error = nullptr;
    int result = untouched;
    const std::string outputs = GetParam().run(use_async, light_id, &result, &raw_error);
    const internal::error_ptr error{raw_error};
    std::ostringstream seen;
    seen << "result " << result << "\noutputs " << outputs << "\nerror ";
    if (error)
      seen << g_quark_to_string(error->domain) << " " << error->code << ": " << error->message;
    for (const std::string& line : lines.lines()) seen << "\nline " << line;
    // The probe's reads go out together in the asynchronous form.
    std::vector<std::string> traffic;
    for (const recorded_call& call : services.calls())
      traffic.push_back(call.path + " " + call.interface + "." + call.member + call.printed);
    std::sort(traffic.begin(), traffic.end());
    for (const std::string& call : traffic) seen << "\nsent " << call;
    return seen.str();
  }

  void expect_same(const std::string& label, const char* light_id) {
    const std::string blocking = observe(false, light_id);
    EXPECT_EQ(observe(true, light_id), blocking) << label;
    if (blocking.starts_with("result 1")) ++successes;
  }

  void SetUp() override {
    if (GetParam().fixed) GetParam().fixed(services);
  }

  fake_service services{{"com.nofa.Corvane", "com.nofa.Tarsel"}};
  int successes = 0;
};

void PrintTo(const parity_case& each, std::ostream* out) {
  *out << each.name;
}

TEST_P(AsyncParity, EveryReplyGivesTheBlockingOutcome) {
  for (const char* value : GetParam().values) {
    services.on("*", "*", "*", reply_value(g_variant_new_parsed(value)));
    expect_same(value, "led3");
  }
  // The table must reach the success path, or it compares failures only.
  EXPECT_GT(successes, 0);
  for (const scripted_reply& each : refusals()) {
    services.on("*", "*", "*", each.response);
    expect_same(each.label, "led3");
  }
}

TEST_P(AsyncParity, BadIdentifiersGiveTheBlockingOutcome) {
  services.on("*", "*", "*", reply_value(g_variant_new_parsed(GetParam().values.front())));
  // Refused by the rule, refused as an object path (with its line), none.
  for (const char* light_id : {"ledx", "led7/8", static_cast<const char*>(nullptr)})
    expect_same(light_id ? light_id : "NULL", light_id);
}

INSTANTIATE_TEST_SUITE_P(EachFunction, AsyncParity, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return std::string{test.param.name}; });

// The table holds every asynchronous function of the header, so that a new
// one, or one whose asynchronous form goes its own way, cannot escape it.
TEST(AsyncParityCoverage, EveryAsynchronousFunctionIsCompared) {
  const std::string declarations = public_header_text();
  ASSERT_FALSE(declarations.empty()) << TARSEL_PUBLIC_HEADER;
  std::set<std::string> declared;
  const std::regex declaration{R"(TARSEL_API void (ts_\w+)_async\s*\()"};
  for (auto found = std::sregex_iterator{declarations.begin(), declarations.end(), declaration};
       found != std::sregex_iterator{}; ++found)
    declared.insert((*found)[1].str());
  std::set<std::string> compared;
  for (const parity_case& each : cases()) compared.insert(each.name);
  EXPECT_GT(declared.size(), 30u) << "the header's declarations were not found";
  EXPECT_EQ(declared, compared);
}

struct callback_seen {
  int calls = 0;
  GMainContext* context = nullptr;
  bool inside_async = true;
};

void note_callback(GObject*, GAsyncResult* result, gpointer data) {
  auto* seen = static_cast<callback_seen*>(data);
  ++seen->calls;
  seen->context = g_main_context_get_thread_default();
  if (seen->context == nullptr) seen->context = g_main_context_default();
  EXPECT_FALSE(seen->inside_async);
  int value = 0;
  GError* error = nullptr;
  EXPECT_TRUE(ts_get_intensity_finish(result, &value, &error));
  EXPECT_EQ(value, 9);
  g_clear_error(&error);
}

// Starts a read on this thread and runs `context` until its callback came,
// while `elsewhere` (when given) is iterated too and must not get it.
callback_seen read_in(GMainContext* context, GMainContext* elsewhere) {
  callback_seen seen;
  ts_get_intensity_async("led1", nullptr, note_callback, &seen);
  seen.inside_async = false;
  while (seen.calls == 0) {
    if (elsewhere) g_main_context_iteration(elsewhere, FALSE);
    g_main_context_iteration(context, FALSE);
    g_usleep(1000);
  }
  return seen;
}

TEST(AsyncContexts, CallbackComesInTheContextOfTheCallingThread) {
  fake_service controller;
  controller.on("*", "*", "*", reply_value(g_variant_new_parsed("(9,)")));
  // A thread that pushed none: the global default.
  std::thread plain{[] {
    const callback_seen seen = read_in(g_main_context_default(), nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.context, g_main_context_default());
  }};
  plain.join();
  // A thread that pushed its own: that one, never the default.
  std::thread pushing{[] {
    const internal::main_context_ptr own{g_main_context_new()};
    g_main_context_push_thread_default(own.get());
    const callback_seen seen = read_in(own.get(), g_main_context_default());
    g_main_context_pop_thread_default(own.get());
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.context, own.get());
  }};
  pushing.join();
}

}  // namespace
}  // namespace tarsel::test
