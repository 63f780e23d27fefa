// `tarsel-sim serve` and `run`: the private bus, the command's environment and status,
// signals, and a device file refused before anything starts.
#include "handles.hpp"
#include "private_bus.hpp"
#include "support/build_program.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace tarsel::sim {
namespace {

struct Finished {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

subprocess_ptr start_sim(const std::vector<std::string>& arguments, GError** error) {
  const std::vector<std::string> command =
      tarsel::test::build_program_command(TARSEL_SIM_EXECUTABLE, arguments);
  std::vector<const gchar*> argv;
  for (const std::string& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  return subprocess_ptr{
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDERR_PIPE),
                        error)};
}

int status_of(GSubprocess* process) {
  return g_subprocess_get_if_signaled(process) ? 128 + g_subprocess_get_term_sig(process)
                                               : g_subprocess_get_exit_status(process);
}

Finished run_sim(const std::vector<std::string>& arguments) {
  GError* raw = nullptr;
  const subprocess_ptr process = start_sim(arguments, &raw);
  const error_ptr start_error{raw};
  EXPECT_TRUE(process) << (start_error ? start_error->message : "");
  if (!process) return {};
  gchar* out = nullptr;
  gchar* err = nullptr;
  g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, &err, nullptr);
  const text_ptr out_owner{out};
  const text_ptr err_owner{err};
  return Finished{status_of(process.get()), out ? out : "", err ? err : ""};
}

TEST(Run, CommandFindsBothServicesOnThePrivateBus) {
  std::vector<std::string> arguments{"run", "--"};
  const std::vector<std::string> probe = tarsel::test::build_program_command(TARSEL_SIM_PROBE);
  arguments.insert(arguments.end(), probe.begin(), probe.end());
  const Finished done = run_sim(arguments);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "2\n");
}

TEST(Run, CommandGetsItsOwnBusNotTheHosts) {
  const Finished done =
      run_sim({"run", "--", "sh", "-c", "printf %s \"$DBUS_SYSTEM_BUS_ADDRESS\""});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out.rfind("unix:path=", 0), 0u) << done.out;
  EXPECT_NE(done.out.find("tarsel-sim-"), std::string::npos) << done.out;
}

TEST(Run, ExitsWithTheCommandsStatus) {
  struct Case {
    const char* script;
    int status;
  };
  for (const Case c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -KILL $$", 128 + SIGKILL},
                       Case{"kill -TERM $$", 128 + SIGTERM}}) {
    EXPECT_EQ(run_sim({"run", "--", "sh", "-c", c.script}).status, c.status) << c.script;
  }
}

TEST(Run, CommandThatCannotStartGives127) {
  const Finished done = run_sim({"run", "--", "/nonexistent/command"});
  EXPECT_EQ(done.status, 127);
  EXPECT_NE(done.err.find("cannot start the command"), std::string::npos) << done.err;
}

TEST(Run, ForwardsSigtermToTheCommand) {
  GError* raw = nullptr;
  const subprocess_ptr process = start_sim(
      {"run", "--", "sh", "-c", "trap 'exit 7' TERM; echo ready; while :; do sleep 0.02; done"},
      &raw);
  const error_ptr error{raw};
  ASSERT_TRUE(process) << (error ? error->message : "");
  const object_ptr<GDataInputStream> out{
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(process.get()))};
  const text_ptr line{g_data_input_stream_read_line(out.get(), nullptr, nullptr, nullptr)};
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), "ready");
  g_subprocess_send_signal(process.get(), SIGTERM);
  ASSERT_TRUE(g_subprocess_wait(process.get(), nullptr, nullptr));
  EXPECT_EQ(status_of(process.get()), 7);
}

TEST(Run, BadDeviceFileStopsBeforeAnythingStarts) {
  const text_ptr folder{g_dir_make_tmp("tarsel-sim-test-XXXXXX", nullptr)};
  ASSERT_TRUE(folder);
  const std::string device = std::string{folder.get()} + "/bad.ini";
  const std::string marker = std::string{folder.get()} + "/ran";
  ASSERT_TRUE(g_file_set_contents(
      device.c_str(), "[light 0]\ntype=IR\nleds=1\nintensity-range=9;1\n", -1, nullptr));
  const Finished done = run_sim({"run", "--device", device, "--", "touch", marker});
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find(device + ":4: [light 0] intensity-range"), std::string::npos) << done.err;
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
  g_remove(device.c_str());
  g_rmdir(folder.get());
}

TEST(Run, UsageErrorsGiveStatus2) {
  EXPECT_EQ(run_sim({}).status, 2);
  EXPECT_EQ(run_sim({"frobnicate"}).status, 2);
  EXPECT_EQ(run_sim({"run"}).status, 2);
  EXPECT_EQ(run_sim({"serve", "extra"}).status, 2);
  EXPECT_EQ(run_sim({"serve", "--no-such-option"}).status, 2);
  EXPECT_EQ(run_sim({"--help"}).status, 0);
}

// Serving on a private bus of the test's own: ready once it says so with
// --verbose, after both names are owned.
class Serve : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* raw = nullptr;
    bus_ = PrivateBus::start(&raw);
    const error_ptr error{raw};
    ASSERT_TRUE(bus_) << (error ? error->message : "");
  }

  subprocess_ptr start_serving() {
    GError* raw = nullptr;
    subprocess_ptr process = start_sim({"serve", "--verbose", "--address", bus_->address()}, &raw);
    const error_ptr error{raw};
    EXPECT_TRUE(process) << (error ? error->message : "");
    return process;
  }

  static std::string first_line_of_stderr(GSubprocess* process) {
    const object_ptr<GDataInputStream> err{
        g_data_input_stream_new(g_subprocess_get_stderr_pipe(process))};
    const text_ptr line{g_data_input_stream_read_line(err.get(), nullptr, nullptr, nullptr)};
    return line ? line.get() : "";
  }

  std::unique_ptr<PrivateBus> bus_;
};

TEST_F(Serve, StopsCleanlyOnSigintAndSigterm) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    const subprocess_ptr process = start_serving();
    ASSERT_TRUE(process);
    EXPECT_EQ(first_line_of_stderr(process.get()),
              "tarsel-sim: serving com.nofa.Corvane and com.nofa.Tarsel");
    g_subprocess_send_signal(process.get(), signal_number);
    ASSERT_TRUE(g_subprocess_wait(process.get(), nullptr, nullptr));
    EXPECT_EQ(status_of(process.get()), 0) << "signal " << signal_number;
  }
}

TEST_F(Serve, SecondInstanceCannotOwnTheNames) {
  const subprocess_ptr first = start_serving();
  ASSERT_TRUE(first);
  ASSERT_EQ(first_line_of_stderr(first.get()),
            "tarsel-sim: serving com.nofa.Corvane and com.nofa.Tarsel");
  const Finished second = run_sim({"serve", "--address", bus_->address()});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("cannot own or lost the name com.nofa."), std::string::npos)
      << second.err;
  g_subprocess_send_signal(first.get(), SIGTERM);
  g_subprocess_wait(first.get(), nullptr, nullptr);
}

TEST_F(Serve, BadDeviceFileIsRefusedBeforeConnecting) {
  const Finished done = run_sim(
      {"serve", "--device", "/nonexistent/device.ini", "--address", "unix:path=/nonexistent/bus"});
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find("/nonexistent/device.ini"), std::string::npos) << done.err;
}

TEST_F(Serve, UnreachableBusGivesStatus1) {
  const Finished done = run_sim({"serve", "--address", "unix:path=/nonexistent/bus"});
  EXPECT_EQ(done.status, 1);
  EXPECT_NE(done.err.find("cannot connect to the bus"), std::string::npos) << done.err;
}

}  // namespace
}  // namespace tarsel::sim
