// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// `tarsel-sim serve` and `run`: the private bus, the command's environment and status,
// signals, and a device file refused before anything starts.
#include "handles.hpp"
#include "private_bus.hpp"
#include "sim_process.hpp"
#include "support/build_program.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarsel::sim {
namespace {

std::string first_line_of_stderr(GSubprocess* process) {
  const object_ptr<GDataInputStream> err{
      g_data_input_stream_new(g_subprocess_get_stderr_pipe(process))};
  const text_ptr line{g_data_input_stream_read_line(err.get(), nullptr, nullptr, nullptr)};
  return line ? line.get() : "";
}

TEST(Run, CommandFindsBothServicesOnThePrivateBus) {
  std::vector<std::string> arguments{"run", "--"};
  const std::vector<std::string> probe = tarsel::test::build_program_command(TARSEL_SIM_PROBE);
  arguments.insert(arguments.end(), probe.begin(), probe.end());
  const finished_run done = run_sim(arguments);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "2\n");
}

TEST(Run, CommandGetsItsOwnBusNotTheHosts) {
  const finished_run done =
      run_sim({"run", "--", "sh", "-c", "printf %s \"$DBUS_SYSTEM_BUS_ADDRESS\""});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out.rfind("unix:path=", 0), 0u) << done.out;
  EXPECT_NE(done.out.find("tarsel-sim-"), std::string::npos) << done.out;
}

TEST(Run, ExitsWithTheCommandsStatus) {
  struct row {
    const char* script;
    int status;
  };
  for (const row c : {row{"exit 0", 0}, row{"exit 3", 3}, row{"kill -KILL $$", 128 + SIGKILL},
                      row{"kill -TERM $$", 128 + SIGTERM}}) {
    EXPECT_EQ(run_sim({"run", "--", "sh", "-c", c.script}).status, c.status) << c.script;
  }
}

TEST(Run, CommandThatCannotStartGives127) {
  const finished_run done = run_sim({"run", "--", "/nonexistent/command"});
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

// ---- Signals, and what they leave behind ----------------------------------------

// What is in folder, but for the file ThreadSanitizer's runtime makes in
// TMPDIR while it starts: a process killed then leaves it, before any of the
// simulator's code has run.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      if (!g_str_has_prefix(name, "tsan.rodata.")) names.emplace_back(name);
    }
    g_dir_close(dir);
  }
  return names;
}

// A TMPDIR of the test's own, so that what the simulator leaves in it shows.
class scratch_folder {
 public:
  scratch_folder() : path_{folder_or_empty(g_dir_make_tmp("tarsel-sim-test-XXXXXX", nullptr))} {}
  ~scratch_folder() { remove_tree(path_); }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::string& path() const { return path_; }
  std::vector<std::string> entries() const { return entries_of(path_); }

 private:
  static std::string folder_or_empty(gchar* folder) {
    const text_ptr owner{folder};
    return folder ? folder : "";
  }
  static void remove_tree(const std::string& path) {
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) remove_tree(path + "/" + name);
      g_dir_close(dir);
    }
    g_remove(path.c_str());
  }

  std::string path_;
};

subprocess_ptr start_sim_in(const std::string& tmpdir, const std::vector<std::string>& arguments) {
  GError* raw = nullptr;
  sim_start in_tmpdir;
  in_tmpdir.tmpdir = tmpdir;
  subprocess_ptr process = start_sim(arguments, &raw, in_tmpdir);
  const error_ptr error{raw};
  EXPECT_TRUE(process) << (error ? error->message : "");
  return process;
}

// Reaped in GLib's worker thread: no identifier any more once it ended.
bool ended_within(GSubprocess* process, gint64 milliseconds) {
  const gint64 deadline = g_get_monotonic_time() + milliseconds * G_TIME_SPAN_MILLISECOND;
  while (g_subprocess_get_identifier(process) != nullptr) {
    if (g_get_monotonic_time() > deadline) return false;
    g_usleep(1000);
  }
  return true;
}

// For a process that is not ours: gone, or a zombie nobody reaps.
bool process_ended_within(pid_t pid, gint64 milliseconds) {
  const gint64 deadline = g_get_monotonic_time() + milliseconds * G_TIME_SPAN_MILLISECOND;
  for (;;) {
    gchar* stat = nullptr;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    if (!g_file_get_contents(path.c_str(), &stat, nullptr, nullptr)) return true;
    const text_ptr owner{stat};
    const char* state = std::strrchr(stat, ')');
    if (state != nullptr && state[1] == ' ' && state[2] == 'Z') return true;
    if (g_get_monotonic_time() > deadline) return false;
    g_usleep(1000);
  }
}

// The command's side of the tests below: its pid and bus address on the first
// line, then the signal it got, then its end with status 7.
constexpr const char* trapping_command =
    "trap 'echo HUP; exit 7' HUP; trap 'echo TERM; exit 7' TERM;"
    "echo $$ $DBUS_SYSTEM_BUS_ADDRESS; while :; do sleep 0.02; done";

// tarsel-sim run with trapping_command in a TMPDIR of its own, once the
// command has started.
struct trapping_run {
  trapping_run()
      : sim{start_sim_in(tmpdir.path(), {"run", "--", "sh", "-c", trapping_command})},
        output{sim ? g_data_input_stream_new(g_subprocess_get_stdout_pipe(sim.get())) : nullptr} {
    const std::string first = line();
    const auto blank = first.find(' ');
    if (blank == std::string::npos) return;
    pid = static_cast<pid_t>(std::stoi(first.substr(0, blank)));
    address = first.substr(blank + 1);
  }
  // A failed test may leave the simulator running: it goes, and the kernel
  // ends the command with it.
  ~trapping_run() {
    if (sim && g_subprocess_get_identifier(sim.get()) != nullptr) {
      g_subprocess_force_exit(sim.get());
      g_subprocess_wait(sim.get(), nullptr, nullptr);
    }
  }
  trapping_run(const trapping_run&) = delete;
  trapping_run& operator=(const trapping_run&) = delete;

  bool started() const { return pid > 0; }
  std::string line() {
    if (!output) return "";
    const text_ptr text{g_data_input_stream_read_line(output.get(), nullptr, nullptr, nullptr)};
    return text ? text.get() : "";
  }

  scratch_folder tmpdir;
  subprocess_ptr sim;
  object_ptr<GDataInputStream> output;
  pid_t pid = 0;  // the command's
  std::string address;
};

// Whatever moment a signal comes, the simulator ends by it and leaves nothing
// in TMPDIR. The moments are spread over start-up and the command's run.
TEST(Run, SignalsAtAnyMomentLeaveNothingBehind) {
  const scratch_folder tmpdir;
  ASSERT_FALSE(tmpdir.path().empty());
  struct signal_shot {
    int signal_number;
    gint64 delay_us;
    subprocess_ptr sim;
  };
  std::vector<signal_shot> shots;
  for (gint64 delay_us : {0, 1000, 3000, 6000, 12000, 25000}) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
      shots.push_back({signal_number, delay_us, {}});
    }
  }
  const gint64 begin = g_get_monotonic_time();
  for (signal_shot& shot : shots)
    shot.sim = start_sim_in(tmpdir.path(), {"run", "--", "sleep", "5"});
  for (signal_shot& shot : shots) {
    ASSERT_TRUE(shot.sim);
    const gint64 wait = begin + shot.delay_us - g_get_monotonic_time();
    if (wait > 0) g_usleep(static_cast<gulong>(wait));
    g_subprocess_send_signal(shot.sim.get(), shot.signal_number);
  }
  for (signal_shot& shot : shots) {
    // Ends within the 5 s of the command at the latest.
    gchar* err = nullptr;
    g_subprocess_communicate_utf8(shot.sim.get(), nullptr, nullptr, nullptr, &err, nullptr);
    const text_ptr err_owner{err};
    EXPECT_EQ(status_of(shot.sim.get()), 128 + shot.signal_number)
        << "signal " << shot.signal_number << " after " << shot.delay_us << " us\n"
        << (err ? err : "");
  }
  EXPECT_EQ(tmpdir.entries(), std::vector<std::string>{});
}

// SIGHUP reaches the command like SIGTERM; any other signal ends the command
// with SIGTERM and the simulator with 128 + N, once the command has ended.
TEST(Run, SignalsWhileTheCommandRunsReachOrEndIt) {
  struct row {
    int signal_number;
    const char* command_got;
    int status;
  };
  for (const row c : {row{SIGHUP, "HUP", 7}, row{SIGUSR1, "TERM", 128 + SIGUSR1},
                      row{SIGQUIT, "TERM", 128 + SIGQUIT}}) {
    trapping_run run;
    ASSERT_TRUE(run.started());
    g_subprocess_send_signal(run.sim.get(), c.signal_number);
    ASSERT_TRUE(ended_within(run.sim.get(), 5000)) << "signal " << c.signal_number;
    EXPECT_EQ(status_of(run.sim.get()), c.status) << "signal " << c.signal_number;
    // Reaped by the simulator before it ended, not left running.
    if (!process_ended_within(run.pid, 0)) {
      ADD_FAILURE() << "the command outlived the simulator, signal " << c.signal_number;
      kill(run.pid, SIGKILL);
    }
    EXPECT_EQ(run.line(), c.command_got);
    EXPECT_EQ(run.tmpdir.entries(), std::vector<std::string>{});
  }
}

// SIGKILL cannot be caught: the kernel then sends SIGTERM to the command and
// the daemon, and the simulator's folder stays in TMPDIR.
TEST(Run, KilledOutrightTheCommandEndsToo) {
  trapping_run run;
  ASSERT_TRUE(run.started());
  g_subprocess_send_signal(run.sim.get(), SIGKILL);
  EXPECT_TRUE(process_ended_within(run.pid, 5000));
  EXPECT_EQ(run.line(), "TERM");
  const auto left = run.tmpdir.entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front().rfind("tarsel-sim-", 0), 0u) << left.front();
}

// The bus daemon goes away under the running command: the names are lost.
TEST(Run, LostNameEndsTheCommandAndGives1) {
  trapping_run run;
  ASSERT_TRUE(run.started());

  GError* raw = nullptr;
  const connection_ptr bus{g_dbus_connection_new_for_address_sync(
      run.address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw)};
  const error_ptr error{raw};
  ASSERT_TRUE(bus) << (error ? error->message : "");
  const variant_ptr reply{g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.DBus"),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)};
  ASSERT_TRUE(reply);
  guint32 daemon = 0;
  g_variant_get(reply.get(), "(u)", &daemon);
  kill(static_cast<pid_t>(daemon), SIGKILL);

  ASSERT_TRUE(ended_within(run.sim.get(), 5000));
  EXPECT_EQ(status_of(run.sim.get()), 1);
  EXPECT_EQ(run.line(), "TERM");
  const std::string said = first_line_of_stderr(run.sim.get());
  EXPECT_EQ(said.rfind("tarsel-sim: cannot own or lost the name com.nofa.", 0), 0u) << said;
  EXPECT_EQ(run.tmpdir.entries(), std::vector<std::string>{});
}

// Whatever $TMPDIR holds, the bus comes up there and nothing stays; one too
// long for a socket's path gives way to /tmp.
TEST(Run, AnyTmpdirWorks) {
  const scratch_folder base;
  ASSERT_FALSE(base.path().empty());
  const std::string long_name(100, 'l');
  for (const std::string& name : {std::string{"with space"}, std::string{",;&<\"'>"},
                                  std::string{"%41"}, std::string{"\xc3\xa9\\"}, long_name}) {
    const std::string tmpdir = base.path() + "/" + name;
    ASSERT_EQ(g_mkdir(tmpdir.c_str(), 0700), 0) << name;
    std::vector<std::string> words{
        "run", "--", "sh", "-c", "\"$@\" && echo \"$DBUS_SYSTEM_BUS_ADDRESS\"", "sh"};
    const std::vector<std::string> probe = tarsel::test::build_program_command(TARSEL_SIM_PROBE);
    words.insert(words.end(), probe.begin(), probe.end());
    const subprocess_ptr sim = start_sim_in(tmpdir, words);
    ASSERT_TRUE(sim);
    gchar* out = nullptr;
    gchar* err = nullptr;
    g_subprocess_communicate_utf8(sim.get(), nullptr, nullptr, &out, &err, nullptr);
    const text_ptr out_owner{out};
    const text_ptr err_owner{err};
    EXPECT_EQ(status_of(sim.get()), 0) << name << ": " << err;
    const std::string printed = out ? out : "";
    EXPECT_EQ(printed.rfind("2\nunix:path=", 0), 0u) << name << ": " << printed;
    if (name == long_name) {
      const std::string socket = printed.substr(printed.find('=') + 1);
      EXPECT_EQ(socket.rfind("/tmp/tarsel-sim-", 0), 0u) << socket;
      const std::string folder = socket.substr(0, socket.find("/bus,"));
      EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS)) << folder;
    }
    EXPECT_EQ(entries_of(tmpdir), std::vector<std::string>{}) << name;
  }
}

TEST(Run, BadDeviceFileStopsBeforeAnythingStarts) {
  const text_ptr folder{g_dir_make_tmp("tarsel-sim-test-XXXXXX", nullptr)};
  ASSERT_TRUE(folder);
  const std::string device = std::string{folder.get()} + "/bad.ini";
  const std::string marker = std::string{folder.get()} + "/ran";
  ASSERT_TRUE(g_file_set_contents(
      device.c_str(), "[light 0]\ntype=IR\nleds=1\nintensity-range=9;1\n", -1, nullptr));
  const finished_run done = run_sim({"run", "--device", device, "--", "touch", marker});
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find(device + ":4: [light 0] intensity-range"), std::string::npos) << done.err;
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
  g_remove(device.c_str());
  g_rmdir(folder.get());
}

// Each command's help starts with its usage line, which the program's usage
// lists too.
TEST(Run, HelpShowsTheUsageLineOfEachCommand) {
  const std::pair<const char*, const char*> commands[] = {
      {"run", "tarsel-sim run [--device FILE] [--verbose] -- COMMAND [ARGUMENTS...]"},
      {"serve", "tarsel-sim serve [--device FILE] [--address ADDRESS] [--verbose]"},
      {"day", "tarsel-sim day | night"},
      {"night", "tarsel-sim day | night"},
      {"card", "tarsel-sim card insert | remove"},
      {"power", "tarsel-sim power sufficient | insufficient"},
      {"fail-next", "tarsel-sim fail-next MEMBER [CODE [DOMAIN]]"},
      {"calls", "tarsel-sim calls"},
      {"reset", "tarsel-sim reset"}};
  const finished_run all = run_sim({"--help"});
  for (const auto& [command, usage] : commands) {
    const finished_run done = run_sim({command, "--help"});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out.rfind(std::string{"Usage:\n  "} + usage + "\n\n", 0), 0U) << done.out;
    EXPECT_NE(all.out.find(std::string{"\n  "} + usage + "\n"), std::string::npos) << usage;
  }
}

TEST(Run, VersionIsTheBuildsVersion) {
  const finished_run done = run_sim({"--version"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, std::string{"tarsel-sim "} + TARSEL_SIM_VERSION + "\n");
  EXPECT_EQ(done.err, "");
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
    bus_ = bus::private_bus::create("tarsel-sim", &raw);
    const bool started = bus_ && bus_->start(&raw);
    const error_ptr error{raw};
    ASSERT_TRUE(started) << (error ? error->message : "");
  }

  subprocess_ptr start_serving() {
    GError* raw = nullptr;
    subprocess_ptr process = start_sim({"serve", "--verbose", "--address", bus_->address()}, &raw);
    const error_ptr error{raw};
    EXPECT_TRUE(process) << (error ? error->message : "");
    return process;
  }

  std::unique_ptr<bus::private_bus> bus_;
};

// SIGINT, SIGTERM and SIGHUP stop it calmly; any other signal that it can
// catch stops it as cleanly, with 128 + N.
TEST_F(Serve, StopsCleanlyOnSignals) {
  struct row {
    int signal_number;
    int status;
  };
  for (const row c :
       {row{SIGINT, 0}, row{SIGTERM, 0}, row{SIGHUP, 0}, row{SIGUSR1, 128 + SIGUSR1}}) {
    const subprocess_ptr process = start_serving();
    ASSERT_TRUE(process);
    EXPECT_EQ(first_line_of_stderr(process.get()),
              "tarsel-sim: serving com.nofa.Corvane and com.nofa.Tarsel");
    g_subprocess_send_signal(process.get(), c.signal_number);
    ASSERT_TRUE(g_subprocess_wait(process.get(), nullptr, nullptr));
    EXPECT_EQ(status_of(process.get()), c.status) << "signal " << c.signal_number;
  }
}

TEST_F(Serve, SecondInstanceCannotOwnTheNames) {
  const subprocess_ptr first = start_serving();
  ASSERT_TRUE(first);
  ASSERT_EQ(first_line_of_stderr(first.get()),
            "tarsel-sim: serving com.nofa.Corvane and com.nofa.Tarsel");
  const finished_run second = run_sim({"serve", "--address", bus_->address()});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("cannot own or lost the name com.nofa."), std::string::npos)
      << second.err;
  g_subprocess_send_signal(first.get(), SIGTERM);
  g_subprocess_wait(first.get(), nullptr, nullptr);
}

TEST_F(Serve, BadDeviceFileIsRefusedBeforeConnecting) {
  const finished_run done = run_sim(
      {"serve", "--device", "/nonexistent/device.ini", "--address", "unix:path=/nonexistent/bus"});
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find("/nonexistent/device.ini"), std::string::npos) << done.err;
}

TEST_F(Serve, UnreachableBusGivesStatus1) {
  const finished_run done = run_sim({"serve", "--address", "unix:path=/nonexistent/bus"});
  EXPECT_EQ(done.status, 1);
  EXPECT_NE(done.err.find("cannot connect to the bus"), std::string::npos) << done.err;
}

// A bus address whose socket accepts every connection and never says a word.
class SilentBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    const std::string path = folder_.path() + "/bus";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_, 8), 0);
    address_ = "unix:path=" + path;
    acceptor_ = std::thread{[this] { accept_all(); }};
  }
  void TearDown() override {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (int fd : accepted_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }

  // Serving there, once it waits on the accepted connection.
  subprocess_ptr start_waiting() {
    GError* raw = nullptr;
    const int accepted_before = accepted_count_;
    subprocess_ptr process = start_sim({"serve", "--address", address_}, &raw);
    const error_ptr error{raw};
    EXPECT_TRUE(process) << (error ? error->message : "");
    // Bounded, so that a simulator that never connects fails the test.
    for (int wait = 0; process && accepted_count_ == accepted_before && wait < 2000; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
    EXPECT_GT(accepted_count_, accepted_before) << "the simulator did not connect";
    return process;
  }

  std::string address_;

 private:
  void accept_all() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      accepted_.push_back(fd);
      ++accepted_count_;
    }
  }

  scratch_folder folder_;
  int listener_ = -1;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_count_{0};
  std::vector<int> accepted_;  // the acceptor's until it is joined
};

// Were the signal ignored while it waits, the give-up below would end it,
// with status 1, twenty seconds later.
TEST_F(SilentBus, SigtermAndSigintStopTheWaitCleanly) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    const subprocess_ptr process = start_waiting();
    ASSERT_TRUE(process);
    g_subprocess_send_signal(process.get(), signal_number);
    ASSERT_TRUE(g_subprocess_wait(process.get(), nullptr, nullptr));
    EXPECT_EQ(status_of(process.get()), 0) << "signal " << signal_number;
  }
}

TEST_F(SilentBus, GivesUpAfterTwentySecondsWithStatus1) {
  const auto began = std::chrono::steady_clock::now();
  const finished_run done = run_sim({"serve", "--address", address_});
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(done.status, 1);
  EXPECT_NE(done.err.find("did not let the services start within 20 s"), std::string::npos)
      << done.err;
  EXPECT_GE(took, std::chrono::seconds{19});
  EXPECT_LT(took, std::chrono::seconds{30});
}

}  // namespace
}  // namespace tarsel::sim
