// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// _finish and its checks: a NULL output first, then a result already
// finished, then a cancel, then the call's own outcome. A result is finished
// once: by one of two threads that finish it at once, and never again later.
#include "bus/bus_test_support.hpp"
#include "harness/async_wait.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"
#include "rounds.hpp"

#include <atomic>
#include <string>
#include <thread>

namespace tarsel::test {
namespace {

#define PAIR(name) name##_async, name##_finish

// A NULL output is checked first, before a bad identifier (4) or intensity
// type (6), and releases what the call got.
TEST(AsyncFinish, NullOutputIsInvalidArgumentBeforeEveryOtherError) {
  fake_service controller;
  controller.on("*", "*", "*", reply_value(g_variant_new_parsed("('IR',)")));
  GError* error = nullptr;
  EXPECT_EQ((via_async<PAIR(ts_get_led_type)>("led1", static_cast<char**>(nullptr), &error)), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ((via_async<PAIR(ts_get_intensity)>("ledx", static_cast<int*>(nullptr), &error)), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  const auto bad_type = static_cast<TarselIntensityType>(99);
  EXPECT_EQ((via_async<PAIR(ts_get_individual_led_intensity)>("led1", 0, bad_type,
                                                              static_cast<int*>(nullptr), &error)),
            0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  int count = untouched;
  EXPECT_EQ(
      (via_async<PAIR(ts_get_light_info)>(static_cast<TarselLightInfo**>(nullptr), &count, &error)),
      0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(count, untouched);
  // Without the NULL output the same calls give their own errors.
  int value = untouched;
  EXPECT_EQ((via_async<PAIR(ts_get_intensity)>("ledx", &value, &error)), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_LIGHT_ID);
  EXPECT_EQ((via_async<PAIR(ts_get_individual_led_intensity)>("led1", 0, bad_type, &value, &error)),
            0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_INTENSITY_TYPE);
}

// A cancel does not hide a NULL output either: before the call or while it
// waits for its answer.
TEST(AsyncFinish, NullOutputWinsOverACancel) {
  fake_service controller;
  controller.on("*", "*", "*", no_reply());
  const internal::cancellable_ptr before{g_cancellable_new()};
  g_cancellable_cancel(before.get());
  const async_result_ptr cancelled_at_once =
      await_result([](GCancellable* c, GAsyncReadyCallback callback,
                      gpointer data) { ts_get_intensity_async("led1", c, callback, data); },
                   before.get());
  GError* error = nullptr;
  EXPECT_FALSE(ts_get_intensity_finish(cancelled_at_once.get(), nullptr, &error));
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);

  const internal::cancellable_ptr later{g_cancellable_new()};
  std::thread canceller;
  const async_result_ptr cancelled_waiting = await_result(
      [&](GCancellable* c, GAsyncReadyCallback callback, gpointer data) {
        ts_get_led_type_async("led2", c, callback, data);
        canceller = std::thread{[c] {
          std::this_thread::sleep_for(std::chrono::milliseconds{50});
          g_cancellable_cancel(c);
        }};
      },
      later.get());
  canceller.join();
  EXPECT_FALSE(ts_get_led_type_finish(cancelled_waiting.get(), nullptr, &error));
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  // The NULL output used nothing up: the cancel is still there to be had.
  char* type = nullptr;
  EXPECT_FALSE(ts_get_led_type_finish(cancelled_waiting.get(), &type, &error));
  EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      << (error ? error->message : "no error");
  EXPECT_EQ(type, nullptr);
  g_clear_error(&error);
}

// One function of each output kind: its _async, and its _finish with the
// outputs as text (released), "ok" when it gave the outcome.
struct finish_shape {
  const char* name;
  void (*start)(GAsyncReadyCallback callback, gpointer data);
  std::string (*finish)(GAsyncResult* result, GError** error);
};

// A failure leaves the outputs as they were.
std::string outcome_text(gboolean ok, const GError* error, const std::string& outputs,
                         bool outputs_untouched) {
  if (ok) return "ok " + outputs;
  return "failed " + std::to_string(error ? error->code : -1) +
         (outputs_untouched ? "" : " with outputs written");
}

const finish_shape shapes[] = {
    {"a value",
     [](GAsyncReadyCallback callback, gpointer data) {
       ts_get_intensity_async("led2", nullptr, callback, data);
     },
     [](GAsyncResult* result, GError** error) {
       int value = untouched;
       const gboolean ok = ts_get_intensity_finish(result, &value, error);
       return outcome_text(ok, *error, std::to_string(value), value == untouched);
     }},
    {"an array",
     [](GAsyncReadyCallback callback, gpointer data) {
       ts_get_light_info_async(nullptr, callback, data);
     },
     [](GAsyncResult* result, GError** error) {
       TarselLightInfo* infos = nullptr;
       int count = untouched;
       const gboolean ok = ts_get_light_info_finish(result, &infos, &count, error);
       std::string outputs = std::to_string(count);
       for (int i = 0; ok && i < count; ++i) outputs += std::string{" "} + infos[i].light_id;
       if (ok) ts_get_light_info_free(infos, count);
       return outcome_text(ok, *error, outputs, infos == nullptr && count == untouched);
     }},
    {"the probe",
     [](GAsyncReadyCallback callback, gpointer data) {
       ts_get_service_capability_async(nullptr, callback, data);
     },
     [](GAsyncResult* result, GError** error) {
       const int mask = ts_get_service_capability_finish(result, error);
       return outcome_text(*error == nullptr, *error, std::to_string(mask), mask == 0);
     }},
};

void PrintTo(const finish_shape& shape, std::ostream* out) {
  *out << shape.name;
}

class TwoFinishes : public reliability::ScriptedDeviceTest,
                    public ::testing::WithParamInterface<finish_shape> {
 protected:
  async_result_ptr finished_call() {
    return await_result([](GCancellable*, GAsyncReadyCallback callback, gpointer data) {
      GetParam().start(callback, data);
    });
  }
};

// The heap and the outputs stay whole, under the sanitizers too.
TEST_P(TwoFinishes, AtOnceFromTwoThreadsOneGetsTheOutcomeAndTheOtherError1) {
  GError* error = nullptr;
  const std::string expected = GetParam().finish(finished_call().get(), &error);
  ASSERT_TRUE(expected.starts_with("ok ")) << expected;
  g_clear_error(&error);
  const int rounds = race_rounds(200);
  for (int round = 0; round < rounds; ++round) {
    const async_result_ptr result = finished_call();
    std::atomic<int> ready{0};
    std::string seen[2];
    auto finish_when_both_ready = [&](int which) {
      ++ready;
      while (ready < 2) {
      }
      GError* failure = nullptr;
      seen[which] = GetParam().finish(result.get(), &failure);
      g_clear_error(&failure);
    };
    std::thread first{finish_when_both_ready, 0};
    std::thread second{finish_when_both_ready, 1};
    first.join();
    second.join();
    ASSERT_TRUE((seen[0] == expected && seen[1] == "failed 1") ||
                (seen[1] == expected && seen[0] == "failed 1"))
        << "round " << round << ": " << seen[0] << " / " << seen[1];
  }
}

TEST_P(TwoFinishes, LaterFromTheSameThreadIsError1AndLeavesTheOutputsAlone) {
  const async_result_ptr result = finished_call();
  GError* error = nullptr;
  EXPECT_TRUE(GetParam().finish(result.get(), &error).starts_with("ok "));
  EXPECT_EQ(error, nullptr);
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(GetParam().finish(result.get(), &error), "failed 1");
    expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  }
}

INSTANTIATE_TEST_SUITE_P(EachOutputKind, TwoFinishes, ::testing::ValuesIn(shapes),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
}  // namespace tarsel::test
