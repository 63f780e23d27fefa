// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Out of memory in _async: for each shape of call, every allocation of
// operator new inside its _async fails in turn, in a process of its own
// (oom_probe.cpp). The callback comes exactly once, or the library ends the
// process as documented, saying so; never a lost callback, a second one, a
// hang or std::terminate.
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"
#include "support/build_program.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarsel::reliability;

constexpr const char* documented_abort = "out of memory while starting an asynchronous call";

struct probe_run {
  int wait_status = 0;
  std::string output;  // stdout, then stderr
};

// The probe of `shape` with allocation `n` failing, stopped after 60 s.
probe_run run_probe(const std::string& shape, long n) {
  std::vector<std::string> command = {"timeout", "--kill-after=5", "60"};
  for (std::string& word :
       tarsel::test::build_program_command(TARSEL_OOM_PROBE, {shape, std::to_string(n)}))
    command.push_back(std::move(word));
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  probe_run run;
  GError* raw_error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &run.wait_status, &raw_error)) {
    const error_ptr error{raw_error};
    throw std::runtime_error(std::string{"cannot start the probe: "} + error->message);
  }
  const text_ptr out_text{out};
  const text_ptr err_text{err};
  run.output = std::string{out_text.get()} + err_text.get();
  return run;
}

// The signal that ended the probe (timeout passes it on as its own), or 0.
int ending_signal(int wait_status) {
  if (WIFSIGNALED(wait_status)) return WTERMSIG(wait_status);
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) > 128 && WEXITSTATUS(wait_status) != 137)
    return WEXITSTATUS(wait_status) - 128;
  return 0;
}

class OutOfMemory : public ScriptedDeviceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OutOfMemory, EachFailedAllocationInAsyncGivesOneCallbackOrTheDocumentedAbort) {
  const std::string shape = GetParam();
  int aborted = 0;
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const probe_run run = run_probe(shape, n);
    const int signal = ending_signal(run.wait_status);
    if (signal == SIGABRT || signal == SIGTRAP) {
      EXPECT_NE(run.output.find(documented_abort), std::string::npos) << run.output;
      ++aborted;
      continue;
    }
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << run.output;
    const int status = WEXITSTATUS(run.wait_status);
    ASSERT_TRUE(status != 124 && status != 137) << "no end within 60 s\n" << run.output;
    // 4: fewer allocations than n, so every one of them has been failed.
    if (status == 4) break;
    ASSERT_EQ(status, 0) << "3: no callback, 5: two\n" << run.output;
    ASSERT_LT(n, 1000) << "the count of allocations never ends";
  }
  // The probe failed something: _async allocates at least once.
  EXPECT_GT(n, 1);
  RecordProperty("allocations", static_cast<int>(n - 1));
  RecordProperty("aborted", aborted);
}

INSTANTIATE_TEST_SUITE_P(EachShape, OutOfMemory,
                         ::testing::Values("getter", "setter", "logic-command", "one-led",
                                           "led-array-setter", "light-count", "capability-probe"),
                         [](const auto& test) {
                           std::string name = test.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
