// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Sixteen threads call the library at once, each on a light of its own, and
// each checks that every answer is its own light's. Run under ThreadSanitizer
// this also shows the library's calls share nothing unsynchronised. Threads
// that make each asynchronous call on a context of their own free it as soon
// as the callback has come, while the library's thread may still hold what
// it attached there.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "light_calls.hpp"
#include "scripted_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;

// Also the number of lights scripted, so light numbers 0 to 15 each belong to one thread.
constexpr int thread_count = 16;

int round_count() {
  const char* wanted = std::getenv("TARSEL_CONCURRENCY_ROUNDS");
  return wanted != nullptr ? std::atoi(wanted) : 25;
}

// The value a thread sets in a round, so that the fake's record shows whose
// call it was and in which order it arrived.
int set_value(int light, int round) {
  // Light 3 in round 7 sets 3007. Values stay distinct between lights up to 1000 rounds; round
  // 1000 of light 0 would equal round 0 of light 1.
  return light * 1000 + round;
}

// One thread's calls and what went wrong in them. Nothing here is locked: an object is used by its
// own thread while that runs, and by the test only after the join. Mismatches are kept as text for
// the test to report.
class caller {
 public:
  explicit caller(int light) : light_{light}, id_{light_id(light)} {}

  void run(int rounds) {
    for (int round = 0; round < rounds; ++round) one_round(round);
  }

  const std::vector<std::string>& problems() const { return problems_; }
  int calls() const { return calls_; }

 private:
  void one_round(int round) {
    // The expected answers come from the light number alone, so an answer meant for another
    // thread's light shows up as a wrong value.
    const light_answers wanted{light_};
    int value = -1;
    expect(ts_get_intensity(id_.c_str(), &value, error()), value, wanted.intensity(), "intensity");
    expect(ts_get_manual_intensity(id_.c_str(), &value, error()), value, wanted.manual_intensity(),
           "manual intensity");
    expect(ts_get_current_angle_of_illumination(id_.c_str(), &value, error()), value,
           wanted.current_angle(), "current angle");
    read_type(wanted);
    read_ranges(wanted);
    read_intensities(wanted);
    read_inventory();
    // The setters return no value, so the equal zeros leave only the result to be checked.
    expect(ts_set_intensity(id_.c_str(), set_value(light_, round), error()), 0, 0, "set");
    expect(ts_activate_light(id_.c_str(), round % 2, error()), 0, 0, "activate");
    expect(ts_set_manual_intensity(id_.c_str(), round, error()), 0, 0, "manual intensity");
  }

  void read_type(const light_answers& wanted) {
    char* type = nullptr;
    const int result = ts_get_led_type(id_.c_str(), &type, error());
    // Takes ownership before the check; the comparison works on a copy of the text, and a null
    // pointer becomes "(null)" instead of reaching the std::string constructor.
    const text_ptr owned{type};
    expect(result, std::string{type ? type : "(null)"}, wanted.type(), "type");
  }

  void read_ranges(const light_answers& wanted) {
    GList* ranges = nullptr;
    const int result = ts_get_valid_intensity(id_.c_str(), &ranges, error());
    std::vector<int> bounds;
    for (GList* cell = ranges; cell != nullptr; cell = cell->next) {
      const auto* range = static_cast<const TarselRange*>(cell->data);
      // Flattened to lower, upper, so one missing or additional range changes the length and fails
      // the comparison.
      bounds.insert(bounds.end(), {range->lower, range->upper});
    }
    g_list_free_full(ranges, ts_free_range_list_elem);
    expect(result, bounds, std::vector<int>{wanted.intensity_lower(), wanted.intensity_upper()},
           "valid intensity");
  }

  void read_intensities(const light_answers& wanted) {
    int* intensities = nullptr;
    int count = 0;
    const int result = ts_get_individual_led_intensities(id_.c_str(), &intensities, &count,
                                                         TARSEL_INTENSITY_MANUAL, error());
    std::vector<int> values;
    // The array and count are read only after success; otherwise the list stays empty.
    if (result == 1) values.assign(intensities, intensities + count);
    g_free(intensities);
    expect(result, values, wanted.individual_intensities(), "LED intensities");
  }

  void read_inventory() {
    TarselLightInfo* infos = nullptr;
    int count = 0;
    const int result = ts_get_light_info(&infos, &count, error());
    std::string ids;
    // Joining the identifiers checks their number and order in one comparison.
    for (int index = 0; result == 1 && index < count; ++index) ids += infos[index].light_id;
    ts_get_light_info_free(infos, result == 1 ? count : 0);
    expect(result, ids, std::string{"led0led1"}, "inventory");
  }

  // Frees the error of the call before and hands out a null GError*, as GLib requires of a
  // location that is to be set.
  GError** error() {
    g_clear_error(&error_);
    return &error_;
  }

  // Takes the value by reference because callers pass the variable that the call in the same
  // argument list fills: it is read here, after that call has returned, whatever order the
  // arguments are evaluated in.
  template <typename Value>
  void expect(int result, const Value& got, const Value& wanted, const char* what) {
    ++calls_;
    if (result == 1 && got == wanted) return;
    problems_.push_back(id_ + " " + what + ": result " + std::to_string(result) + ", " +
                        describe(error_) + (result == 1 ? ", wrong value" : ""));
    g_clear_error(&error_);
  }

  int light_;
  std::string id_;
  GError* error_ = nullptr;
  std::vector<std::string> problems_;
  int calls_ = 0;
};

// Values one thread's SetIntensity calls carried, in the order they arrived.
std::vector<std::string> set_values_received(const std::vector<recorded_call>& calls, int light) {
  const std::string path = "/com/nofa/Corvane/led/" + std::to_string(light);
  std::vector<std::string> values;
  for (const recorded_call& call : calls)
    if (call.path == path && call.member == "SetIntensity") values.push_back(call.printed);
  return values;
}

TEST(Concurrency, SixteenThreadsEachGetTheirOwnLightsAnswers) {
  if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
  fake_service services{device_names()};
  script_device(services, thread_count);
  const int rounds = round_count();

  std::vector<caller> callers;
  // The threads keep references to the elements, so all are in place before the first thread
  // starts and the vector does not grow afterwards.
  callers.reserve(thread_count);
  for (int light = 0; light < thread_count; ++light) callers.emplace_back(light);
  std::vector<std::thread> threads;
  for (caller& each : callers) threads.emplace_back([&each, rounds] { each.run(rounds); });
  // After the joins the callers' results can be read without a lock, and every call has returned
  // before the fake's record is fetched.
  for (std::thread& thread : threads) thread.join();

  int calls = 0;
  for (const caller& each : callers) {
    calls += each.calls();
    for (const std::string& problem : each.problems()) ADD_FAILURE() << problem;
  }
  const std::vector<recorded_call> received = services.calls();
  for (int light = 0; light < thread_count; ++light) {
    std::vector<std::string> wanted;
    for (int round = 0; round < rounds; ++round) {
      // Appends: GCC 12 optimising reports a false -Wrestrict for a literal +
      // a temporary string.
      std::string value = "(";
      value += std::to_string(set_value(light, round));
      value += ",)";
      wanted.push_back(value);
    }
    // Each thread waits for one call before making the next, so its values must arrive in round
    // order: (3000,), (3001,) and so on for light 3. A lost, repeated or misdirected call breaks
    // the equality.
    EXPECT_EQ(set_values_received(received, light), wanted) << "light " << light;
  }
  // Ten checked calls a round: 25 rounds on 16 threads give 4000.
  RecordProperty("calls", calls);
}

// One asynchronous getter on a context made for it, freed once its callback
// has come: the value, or -1.
int intensity_on_own_context(const std::string& id) {
  struct outcome {
    bool done = false;
    int value = -1;
  } got;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  ts_get_intensity_async(
      id.c_str(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* wanted = static_cast<outcome*>(data);
        int value = -1;
        if (ts_get_intensity_finish(result, &value, nullptr)) wanted->value = value;
        wanted->done = true;
      },
      &got);
  while (!got.done) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return got.value;
}

TEST(Concurrency, ContextsFreedRightAfterTheirCallbackAreLeftAlone) {
  if (bus_unreachable()) GTEST_SKIP() << "needs the private bus";
  fake_service services{device_names()};
  script_device(services, thread_count);
  const int calls_each = round_count() * 8;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int light = 0; light < thread_count; ++light)
    threads.emplace_back([light, calls_each, &wrong] {
      const std::string id = light_id(light);
      const int wanted = light_answers{light}.intensity();
      for (int call = 0; call < calls_each; ++call)
        if (intensity_on_own_context(id) != wanted) ++wrong;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
