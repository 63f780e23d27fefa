// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A child made by fork() without exec at each moment of the library's life,
// in a probe of its own (connection_probe.cpp): before the library has
// started anything the child has a library of its own; once the parent has
// started a thread or a set-up, every call in the child fails at once with
// the proxy error and a line saying why (an asynchronous one through its
// callback, in the child's context), and the parent's calls in flight never
// end in the child. The parent's calls go on as before.
#include "harness/fake_service.hpp"
#include "harness/test_bus.hpp"
#include "program_run.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;
using namespace std::chrono_literals;

class ForkedChild : public ScriptedDeviceTest {};

constexpr const char* refused_child[] = {
    "child blocking 0 2 at-once parent-line",
    "child async 0 2 at-once parent-line own-context",
};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(ForkedChild, AtEachMomentOfTheLibrarysLifeFollowsTheOneRule) {
  services_->on(light_object_path("led2"), "com.nofa.Corvane.Common", "GetIntensity",
                reply_delayed(1s, reply_value(g_variant_new("(i)", 2))));
  const std::vector<std::string> refused{std::begin(refused_child), std::end(refused_child)};
  const struct {
    const char* moment;
    environment_changes environment;
    std::vector<std::string> expected;
  } cases[] = {
      {"fork-before-any-call",
       {},
       {"child blocking 1 0 at-once no-line", "child async 1 0 at-once no-line own-context",
        "child exit 0", "parent blocking 1 0 at-once no-line"}},
      {"fork-after-first-async-call",
       {},
       joined({refused, {"child exit 0", "parent first-async 1 of 1"}})},
      {"fork-with-calls-in-flight",
       {},
       joined({{"child parent-calls-ended 0"},
               refused,
               {"child exit 0", "parent in-flight 20 of 20"}})},
      // The bus is not up: the parent's set-up fails, and the child is
      // refused even so.
      {"fork-after-failed-set-up",
       {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/tarsel-test-bus"},
       joined({{"parent blocking 0 2 at-once other-line"}, refused, {"child exit 0"}})},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.moment);
    const program_run probe =
        run_program(probe_command(TARSEL_CONNECTION_PROBE, {each.moment}), each.environment, 90);
    EXPECT_EQ(probe.status, 0) << probe.errors;
    EXPECT_EQ(lines_of(probe.output), each.expected) << probe.errors;
  }
}

}  // namespace
