// Runs tarselctl as a child process, alone or under the device simulator,
// and collects what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

namespace tarselctl_test {

struct run_outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// tarselctl with no bus at all: the system bus address points nowhere.
run_outcome run_without_bus(const std::vector<std::string>& arguments);

// True when the simulator was built; the tests that need it skip otherwise.
bool simulator_available();

// tarselctl under a fresh simulator with its default device.
run_outcome run_in_simulator(const std::vector<std::string>& arguments);

// A shell script under one fresh simulator, so that later commands see what
// earlier ones changed; "$TARSELCTL" names the tool.
run_outcome run_script_in_simulator(const std::string& script);

std::string expected_file(const std::string& name);

}  // namespace tarselctl_test
