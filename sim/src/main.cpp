// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarsel-sim: the device's controller and logic services without the device.
#include "child_setup.hpp"
#include "control_commands.hpp"
#include "device.hpp"
#include "handles.hpp"
#include "model.hpp"
#include "private_bus.hpp"
#include "service.hpp"
#include "signal_relay.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::sim {
namespace {

using bus::end_with_parent;
using bus::private_bus;

// Puts a simulated device on a bus, either an existing one (`serve`) or a private one made for a
// command (`run`), and passes the control words on. Options and the device come first; then a
// session object holds the main loop and the exit status, and signals, service events, the
// start-up timer and the command's end report to it. The first status given is kept. These
// callbacks refer to locals of serve() and run(), so the order of declaration there is also the
// order of teardown, reversed. The signal relay is made before the sessions and outlives them.
constexpr int exit_usage = 2;
constexpr int exit_failure = 1;
// Shells return 127 for a command they cannot find; here it stands for a COMMAND that could not be
// spawned.
constexpr int exit_not_started = 127;
// `serve` gives a bus this long to take the connection and give it both names.
constexpr guint serve_start_up_seconds = 20;

constexpr const char* serve_usage =
    "tarsel-sim serve [--device FILE] [--address ADDRESS] [--verbose]";
constexpr const char* run_usage =
    "tarsel-sim run [--device FILE] [--verbose] -- COMMAND [ARGUMENTS...]";
constexpr const char* usage_summary =
    "serve  owns com.nofa.Corvane and com.nofa.Tarsel on the system bus, or on\n"
    "       the bus at ADDRESS, until SIGINT or SIGTERM.\n"
    "run    starts a private bus, serves on it, runs COMMAND with\n"
    "       DBUS_SYSTEM_BUS_ADDRESS pointing at it and exits with its status.\n"
    "\n"
    "Without --device the built-in device serves. 'tarsel-sim serve --help'\n"
    "and 'tarsel-sim run --help' list the options; 'man tarsel-sim' says more.\n"
    "\n"
    "The other commands control the simulator that runs on the system bus,\n"
    "which under 'tarsel-sim run' is the private bus COMMAND was given:\n";
constexpr const char* control_exit_statuses =
    "\n"
    "They exit with 0 when done, 1 when the simulator refused, 2 for bad usage\n"
    "and 3 when no simulator could be reached.\n";

// Takes g_print for help that was asked for and g_printerr for wrong usage. The strings behind
// c_str() are temporaries that live until the call has returned.
void print_usage(void (*print)(const gchar*, ...)) {
  print("Usage:\n  %s\n  %s\n%s  tarsel-sim --version\n\n%s%s%s", serve_usage, run_usage,
        control_usage_lines().c_str(), usage_summary, control_summaries().c_str(),
        control_exit_statuses);
}

struct program_options {
  std::string device_file;
  std::string address;
  bool verbose = false;
  bool help = false;
  std::vector<std::string> command;
};

using option_context_ptr = handle<GOptionContext, g_option_context_free>;

// GLib's help with the usage line of the mode in place of GLib's own.
void print_help(GOptionContext* context, bool run_mode) {
  const text_ptr help{g_option_context_get_help(context, TRUE, nullptr)};
  const std::string text{help.get()};
  // GLib's help opens with its own usage paragraph, which ends at the first blank line. Going on
  // from the second newline drops the paragraph and keeps the blank line.
  const std::size_t usage_end = text.find("\n\n");
  g_print("Usage:\n  %s\n%s", run_mode ? run_usage : serve_usage,
          usage_end == std::string::npos ? "\n" : text.c_str() + usage_end + 1);
}

// argv[0] is the mode word, which GLib skips as the program name. An empty result means an error
// that has been printed already.
std::optional<program_options> parse_options(bool run_mode, int argc, char** argv) {
  gchar* device = nullptr;
  gchar* address = nullptr;
  gboolean verbose = FALSE;
  gchar** rest = nullptr;
  // The entries hold the addresses of the locals above, which GLib fills while parsing. Words that
  // are no options land in `rest`. GLib looks for no options after "--", so in `run -- ls -l` the
  // "-l" belongs to COMMAND.
  GOptionEntry run_entries[] = {
      {"device", 'd', 0, G_OPTION_ARG_FILENAME, &device, "Device description (key file)", "FILE"},
      {"verbose", 'v', 0, G_OPTION_ARG_NONE, &verbose, "Log every call on standard error", nullptr},
      {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, &rest, nullptr, nullptr},
      {}};
  GOptionEntry serve_entries[] = {run_entries[0],
                                  {"address", 'a', 0, G_OPTION_ARG_STRING, &address,
                                   "Serve on this bus, not the system bus", "ADDRESS"},
                                  run_entries[1],
                                  run_entries[2],
                                  {}};
  const option_context_ptr context{g_option_context_new(nullptr)};
  g_option_context_set_summary(
      context.get(), run_mode ? "Runs COMMAND against a simulated device on a private bus."
                              : "Serves a simulated device's controller and logic services.");
  g_option_context_add_main_entries(context.get(), run_mode ? run_entries : serve_entries, nullptr);
  // GLib's own usage line knows neither the command word nor where -- goes.
  g_option_context_set_help_enabled(context.get(), FALSE);
  // An ordinary flag, looked at after the parse but before COMMAND is required, which lets `run
  // --help` pass.
  gboolean help = FALSE;
  GOptionEntry help_entries[] = {
      {"help", 'h', 0, G_OPTION_ARG_NONE, &help, "Show this help", nullptr}, {}};
  g_option_context_add_main_entries(context.get(), help_entries, nullptr);
  GError* raw = nullptr;
  const bool parsed = g_option_context_parse(context.get(), &argc, &argv, &raw);
  // The handles take over at once, so that each return below frees what GLib has allocated; the
  // options get copies.
  const text_ptr device_owner{device};
  const text_ptr address_owner{address};
  const strv_ptr rest_owner{rest};
  if (!parsed) {
    const error_ptr error{raw};
    g_printerr("tarsel-sim: %s\n", error->message);
    return std::nullopt;
  }
  program_options options;
  if (help) {
    print_help(context.get(), run_mode);
    options.help = true;
    return options;
  }
  options.device_file = device ? device : "";
  options.address = address ? address : "";
  options.verbose = verbose != FALSE;
  for (gchar** word = rest; word != nullptr && *word != nullptr; ++word) {
    options.command.emplace_back(*word);
  }
  if (run_mode && options.command.empty()) {
    g_printerr("tarsel-sim run: no COMMAND after --\n");
    return std::nullopt;
  }
  if (!run_mode && !options.command.empty()) {
    g_printerr("tarsel-sim serve: unexpected argument \"%s\"\n", options.command.front().c_str());
    return std::nullopt;
  }
  return options;
}

// An empty result means the reason has been printed; serve() and run() then end with the usage
// status before they touch a bus.
std::optional<device_spec> load_device(const program_options& options) {
  if (options.device_file.empty()) return default_device();
  parsed_device parsed = load_device_file(options.device_file);
  if (!parsed.device) g_printerr("tarsel-sim: %s\n", parsed.error.c_str());
  return std::move(parsed.device);
}

// Only for the private bus of `run`, which is the simulator's own.
connection_ptr connect(const std::string& address, GError** error) {
  // The second flag makes GDBus say Hello to the bus and so get a unique name, which a client
  // needs before it can own others. The call blocks until that is done.
  return connection_ptr{g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error)};
}

// The connection of `serve`, made on the main loop: a bus that accepts and
// never answers must not keep the program from its signals. `done` runs on
// the main loop once the connection is made or has failed, unless cancel()
// came first.
class bus_connector {
 public:
  using done_handler = std::function<void(connection_ptr connection, GError* error)>;

  // GLib is handed a bare `this`, so the object must stay where it is, and the deleted copy
  // operations see to that. The result comes through the main loop, not from inside the
  // constructor.
  bus_connector(const std::string& address, done_handler done)
      : cancellable_{g_cancellable_new()}, done_{std::move(done)} {
    if (address.empty()) {
      g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), on_system_bus, this);
      return;
    }
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_.get(), on_address, this);
  }
  // The callback still comes, cancelled, and must find nothing to call.
  ~bus_connector() { cancel(); }
  bus_connector(const bus_connector&) = delete;
  bus_connector& operator=(const bus_connector&) = delete;

  // With done_ emptied, a result that arrives while the connector still lives is released in
  // finish() and not passed on.
  void cancel() {
    done_ = nullptr;
    g_cancellable_cancel(cancellable_.get());
  }

 private:
  static void on_system_bus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    connection_ptr connection{g_bus_get_finish(result, &error)};
    // A vanished bus is reported through the lost names, not by SIGTERM.
    if (connection) g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    finish(self, std::move(connection), error);
  }
  // Has no exit-on-close to switch off: GDBus turns that on by itself only for the shared
  // connections of g_bus_get().
  static void on_address(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    connection_ptr connection{g_dbus_connection_new_for_address_finish(result, &error)};
    finish(self, std::move(connection), error);
  }
  static void finish(gpointer self, connection_ptr connection, GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // self may be gone
    }
    auto* connector = static_cast<bus_connector*>(self);
    // The handler becomes the owner of both the connection and the error; one of them is null.
    if (connector->done_) {
      connector->done_(std::move(connection), error);
    } else {
      g_clear_error(&error);
    }
  }

  cancellable_ptr cancellable_;
  done_handler done_;
};

// Takes over the error, which may be null, and gives the failure status, so that callers can
// return it directly.
int report(const char* what, GError* raw) {
  const error_ptr error{raw};
  g_printerr("tarsel-sim: %s: %s\n", what, error ? error->message : "unknown error");
  return exit_failure;
}

// The way shells report a program ended by a signal: SIGTERM is 15 and gives 143.
int signal_status(int signal_number) {
  return 128 + signal_number;
}

// A main loop and the status it ends with: the first reason to end counts.
// Holds the signal relay's handler while it lives.
class loop_session {
 public:
  explicit loop_session(signal_relay& relay)
      : relay_{relay}, loop_{g_main_loop_new(nullptr, FALSE)} {}
  // The handler refers to the session, so the relay must let go of it before the session is gone.
  ~loop_session() { relay_.set_handler({}); }
  loop_session(const loop_session&) = delete;
  loop_session& operator=(const loop_session&) = delete;

  // Later calls change nothing. If a lost name settles 1 and the command then ends on SIGTERM with
  // 143, the status stays 1.
  void settle(int status) {
    if (!status_) status_ = status;
  }
  void stop(int status) {
    settle(status);
    g_main_loop_quit(loop_.get());
  }
  // Leaves run() without an outcome, to go on after a step of the start.
  void pause() { g_main_loop_quit(loop_.get()); }
  bool settled() const { return status_.has_value(); }
  int status() const { return status_.value_or(exit_failure); }

  // Signals that came before are handled first; they may end it at once.
  void run() {
    relay_.deliver_pending();
    // Quitting a GLib loop that does not run yet has no effect, so a session settled by a pending
    // signal must not enter it: the stop() it relied on is already spent.
    if (!settled()) g_main_loop_run(loop_.get());
  }

 protected:
  signal_relay& relay_;

 private:
  main_loop_ptr loop_;
  std::optional<int> status_;
};

// A main-loop timer that gives up on a start that takes too long.
class start_up_limit {
 public:
  start_up_limit(guint seconds, std::function<void()> expired)
      : expired_{std::move(expired)}, source_{g_timeout_add_seconds(seconds, on_expiry, this)} {}
  ~start_up_limit() { lift(); }
  start_up_limit(const start_up_limit&) = delete;
  start_up_limit& operator=(const start_up_limit&) = delete;

  void lift() {
    // An id of 0 stands for no timer, so a second call, or one after expiry, does nothing.
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }

 private:
  static gboolean on_expiry(gpointer self) {
    auto* limit = static_cast<start_up_limit*>(self);
    // Cleared before the handler runs, because returning G_SOURCE_REMOVE takes the source away and
    // lift() must not remove the same id again.
    limit->source_ = 0;
    limit->expired_();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> expired_;
  guint source_;
};

int serve(const program_options& options, signal_relay& relay) {
  const auto spec = load_device(options);
  if (!spec) return exit_usage;
  loop_session session{relay};
  // A signal that asks to stop is the normal end of `serve` and gives 0; another one gives 128
  // plus its number.
  relay.set_handler([&](int signal_number, bool) {
    session.stop(signal_relay::asks_to_stop(signal_number) ? 0 : signal_status(signal_number));
  });
  const std::string bus_name = options.address.empty() ? "the system bus" : options.address;
  // Covers both stages of the start, the connection and the names, and is lifted by the ready
  // event.
  start_up_limit limit{serve_start_up_seconds, [&] {
                         g_printerr("tarsel-sim: %s did not let the services start within %u s\n",
                                    bus_name.c_str(), serve_start_up_seconds);
                         session.stop(exit_failure);
                       }};

  connection_ptr connection;
  GError* error = nullptr;
  // Stores the outcome and leaves the first run() below without settling a status; the second
  // run() starts the same loop again to serve.
  bus_connector connector{options.address, [&](connection_ptr made, GError* failure) {
                            connection = std::move(made);
                            error = failure;
                            session.pause();
                          }};
  session.run();
  // A signal or the time limit came before a usable result, and its status counts.
  if (session.settled()) {
    g_clear_error(&error);
    return session.status();
  }
  if (!connection) return report("cannot connect to the bus", error);

  // Declared between the connection and the service, so that on the way out the service goes first
  // and the things it was given go after it.
  simulated_device device{*spec};
  device_service::event_handlers events;
  events.ready = [&] {
    limit.lift();
    if (options.verbose) g_printerr("tarsel-sim: serving %s and %s\n", controller_name, logic_name);
  };
  events.name_lost = [&](const std::string& name) {
    g_printerr("tarsel-sim: cannot own or lost the name %s\n", name.c_str());
    session.stop(exit_failure);
  };
  device_service service{connection.get(), device, options.verbose, std::move(events)};
  if (!service.start(&error)) return report("cannot register the objects", error);
  session.run();
  return session.status();
}

// The COMMAND of `run` and what became of it.
class command_process {
 public:
  using end_handler = std::function<void(int status)>;

  // On failure the reason is printed and `ended` is never called, so the caller has to settle a
  // status itself. On success the object must stay in place while the main loop runs, since the
  // wait holds a bare `this`.
  bool spawn(const std::vector<std::string>& command, const std::string& bus_address,
             end_handler ended) {
    // Without STDIN_INHERIT the command would read from /dev/null; its output and errors are
    // inherited by default.
    const launcher_ptr launcher{g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDIN_INHERIT)};
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", bus_address.c_str(),
                                 TRUE);
    // Spawned on the main thread, which lives as long as the simulator.
    g_subprocess_launcher_set_child_setup(launcher.get(), end_with_parent,
                                          GINT_TO_POINTER(getpid()), nullptr);
    std::vector<const gchar*> argv;
    for (const std::string& word : command) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    GError* raw = nullptr;
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw));
    if (!process_) {
      report("cannot start the command", raw);
      return false;
    }
    ended_ = std::move(ended);
    g_subprocess_wait_async(process_.get(), nullptr, on_exit, this);
    return true;
  }

  bool running() const { return process_ && !finished_; }
  // To be called only while running() holds, since process_ is null before the spawn.
  void send(int signal_number) { g_subprocess_send_signal(process_.get(), signal_number); }

 private:
  static void on_exit(GObject* source, GAsyncResult* result, gpointer self) {
    auto* child = static_cast<command_process*>(self);
    auto* process = G_SUBPROCESS(source);
    g_subprocess_wait_finish(process, result, nullptr);
    // Set before the handler is called, so that running() is already false inside it.
    child->finished_ = true;
    // GLib defines the exit status only for a process that ended by itself, so the signal is asked
    // for first.
    child->ended_(g_subprocess_get_if_signaled(process)
                      ? signal_status(g_subprocess_get_term_sig(process))
                      : g_subprocess_get_exit_status(process));
  }

  subprocess_ptr process_;
  end_handler ended_;
  bool finished_ = false;
};

// `run`: the command's status, unless something ended the session first.
class run_session : public loop_session {
 public:
  run_session(signal_relay& relay, const program_options& options)
      : loop_session{relay}, options_{options} {
    relay.set_handler([this](int signal_number, bool sent_by_process) {
      on_signal(signal_number, sent_by_process);
    });
  }

  void on_ready(const std::string& bus_address) {
    // A signal that came during the start must end the session before COMMAND is spawned.
    relay_.deliver_pending();
    if (settled()) return;
    if (options_.verbose) g_printerr("tarsel-sim: serving on %s\n", bus_address.c_str());
    // The command's end stops the loop with its status, unless another one was settled before.
    if (!child_.spawn(options_.command, bus_address, [this](int status) { stop(status); })) {
      stop(exit_not_started);
    }
  }

  void on_name_lost(const std::string& name) {
    g_printerr("tarsel-sim: cannot own or lost the name %s%s\n", name.c_str(),
               child_.running() ? "; ending the command" : "");
    end(exit_failure);
  }

 private:
  void on_signal(int signal_number, bool sent_by_process) {
    // With no command there is nobody to pass the signal to: SIGINT ends the session with 130.
    if (!child_.running()) {
      stop(signal_status(signal_number));
    } else if (signal_relay::asks_to_stop(signal_number)) {
      // A terminal's signal has reached the command already, with its group.
      if (sent_by_process) child_.send(signal_number);
    } else {
      g_printerr("tarsel-sim: %s; ending the command\n", g_strsignal(signal_number));
      end(signal_status(signal_number));
    }
  }

  // Ends with status once the command, if any, has ended on SIGTERM.
  void end(int status) {
    if (!child_.running()) {
      stop(status);
      return;
    }
    // Settled before the signal goes out. The loop runs on until the command has ended, and the
    // command's own status then comes too late to count.
    settle(status);
    child_.send(SIGTERM);
  }

  const program_options& options_;
  command_process child_;
};

int run(const program_options& options, signal_relay& relay) {
  const auto spec = load_device(options);
  if (!spec) return exit_usage;
  // Made before the bus, so that a signal during the start finds a handler.
  run_session session{relay, options};
  GError* error = nullptr;
  const auto bus = private_bus::create("tarsel-sim", &error);
  if (!bus || !bus->start(&error, relay.pending_fd())) {
    // If a signal came during the start, its status is returned and the failure goes unreported.
    relay.deliver_pending();
    if (session.settled()) {
      g_clear_error(&error);
      return session.status();
    }
    return report("cannot start dbus-daemon", error);
  }
  const connection_ptr connection = connect(bus->address(), &error);
  if (!connection) return report("cannot connect to the private bus", error);

  simulated_device device{*spec};
  device_service::event_handlers events;
  // COMMAND is spawned from this event, so it does not start before the services are ready.
  events.ready = [&] { session.on_ready(bus->address()); };
  events.name_lost = [&](const std::string& name) { session.on_name_lost(name); };
  device_service service{connection.get(), device, options.verbose, std::move(events)};
  if (!service.start(&error)) return report("cannot register the objects", error);
  session.run();
  // Closed while `bus` still exists. The result is ignored, since the exit status is settled by
  // now.
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  return session.status();
}

}  // namespace
}  // namespace tarsel::sim

int main(int argc, char** argv) {
  // A control command is one short call with no main loop to hand signals
  // to: they keep their default action.
  if (argc >= 2 && tarsel::sim::is_control_command(argv[1])) {
    g_set_prgname("tarsel-sim");
    return tarsel::sim::run_control_command(argc - 1, argv + 1);
  }
  // First of all, so that no signal finds the default action at any moment.
  tarsel::sim::signal_relay relay;
  g_set_prgname("tarsel-sim");
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    g_print("tarsel-sim %s\n", TARSEL_SIM_VERSION);
    return 0;
  }
  const bool run_mode = argc >= 2 && std::strcmp(argv[1], "run") == 0;
  const bool serve_mode = argc >= 2 && std::strcmp(argv[1], "serve") == 0;
  if (!run_mode && !serve_mode) {
    const bool asked =
        argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0);
    // Help that was asked for goes to standard output with status 0; a wrong or absent word gets
    // it on standard error with 2.
    tarsel::sim::print_usage(asked ? g_print : g_printerr);
    return asked ? 0 : tarsel::sim::exit_usage;
  }
  const auto options = tarsel::sim::parse_options(run_mode, argc - 1, argv + 1);
  if (!options) return tarsel::sim::exit_usage;
  if (options->help) return 0;
  return run_mode ? tarsel::sim::run(*options, relay) : tarsel::sim::serve(*options, relay);
}
