// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// A plugin host unloads the library with asynchronous calls made and one in
// flight, and loads it again (dlopen_probe.c): the library stays mapped
// (it is linked -z nodelete), so its threads and timer never run into
// unmapped code, and its types are not registered twice.
#include "harness/fake_service.hpp"
#include "program_run.hpp"
#include "reliability/light_calls.hpp"
#include "reliability/scripted_device.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarsel::test;
using namespace tarsel::reliability;

class UnloadedLibrary : public ScriptedDeviceTest {};

TEST_F(UnloadedLibrary, LoadedAgainAfterItsTimeOutsItWorksWithoutACrash) {
  services_->on(light_object_path("led2"), "com.nofa.Corvane.Common", "GetIntensity", no_reply());
  // Under ASan, LeakSanitizer's scan at exit reads the dynamic TLS of the
  // threads of a library loaded with dlopen() from a garbled range of its own
  // bookkeeping and crashes in its tracer (GCC 12's runtime, glibc 2.36);
  // ASan's checks of every access still run.
  environment_changes environment;
  if (const char* asan = g_getenv("ASAN_OPTIONS"))
    environment.push_back(std::string{"ASAN_OPTIONS="} + asan + ":detect_leaks=0");
  const program_run probe =
      run_program(probe_command(TARSEL_DLOPEN_PROBE, {TARSEL_SHARED_LIBRARY}), environment, 90);
  EXPECT_EQ(probe.status, 0) << probe.output << probe.errors;
  const std::vector<std::string> expected = {
      "first async 1", "dlclose 0",    "in-flight async ended yes 0", "range type registered yes",
      "blocking 1",    "async again 1"};
  EXPECT_EQ(lines_of(probe.output), expected) << probe.errors;
}

}  // namespace
