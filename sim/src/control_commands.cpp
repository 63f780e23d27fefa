// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control_commands.hpp"

#include "handles.hpp"
#include "service.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace tarsel::sim {
namespace {

// Turns a command word and its arguments into one method call on the simulator's control
// interface, and the outcome into output and an exit status. A table gives each command its words,
// help text, parser, expected reply type and, where there is something to show, a printer. Control
// goes from the table look-up through the parser, which yields a call or a fault text, to the
// sending step, so nothing reaches the bus before the arguments have passed. The usage and summary
// texts are built from the same table.
constexpr int exit_refused = 1;
constexpr int exit_usage = 2;
constexpr int exit_no_simulator = 3;
// FailNext without a code: the controller's general failure.
constexpr gint64 default_failure_code = 1;

using words = std::vector<std::string_view>;

struct control_call {
  const char* member = nullptr;
  variant_ptr arguments;  // none for ()
};

// A call, or what is wrong with the words.
struct parsed_call {
  std::optional<control_call> call;
  std::string fault;
};

parsed_call fault(std::string text) {
  return parsed_call{std::nullopt, std::move(text)};
}

// Sinks the floating reference of a fresh GVariant, so that the handle owns it whether the call is
// sent or dropped. Without arguments the handle stays empty and send() passes null, which GDBus
// takes as ().
parsed_call call(const char* member, GVariant* arguments = nullptr) {
  return parsed_call{
      control_call{member, variant_ptr{arguments ? g_variant_ref_sink(arguments) : nullptr}}, {}};
}

// The call is built before the words are checked; with words left over it is dropped and its
// arguments are released with it.
parsed_call without_arguments(const words& given, parsed_call made) {
  return given.empty() ? std::move(made) : fault("takes no arguments");
}

// One of two words, the first meaning true.
parsed_call choice(const words& given, const char* yes, const char* no, const char* member) {
  if (given.size() == 1 && (given[0] == yes || given[0] == no)) {
    return call(member, g_variant_new("(b)", given[0] == yes));
  }
  return fault(std::string{"want "} + yes + " or " + no);
}

parsed_call fail_next(const words& given) {
  // One word is MEMBER alone, two add CODE, and a third, DOMAIN, makes the call go to another
  // D-Bus method below.
  if (given.empty() || given.size() > 3) return fault("want MEMBER [CODE [DOMAIN]]");
  // A copy, since the C functions below need text that ends with a NUL, which a string_view does
  // not promise.
  const std::string member{given[0]};
  if (member.empty()) return fault("MEMBER must not be empty");
  // A D-Bus string is UTF-8; GVariant would refuse anything else with a critical.
  if (!g_utf8_validate(member.data(), static_cast<gssize>(member.size()), nullptr)) {
    return fault("MEMBER must be UTF-8 text");
  }
  gint64 code = default_failure_code;
  if (given.size() > 1) {
    const std::string text{given[1]};
    // Takes the whole text or fails, so "12x" and "-1" are refused. The upper limit keeps the
    // casts to gint32 exact: 2147483647 passes, 2147483648 does not.
    if (!g_ascii_string_to_signed(text.c_str(), 10, 0, G_MAXINT32, &code, nullptr)) {
      return fault("CODE must be a number from 0 to " + std::to_string(G_MAXINT32));
    }
  }
  if (given.size() < 3) {
    return call("FailNext", g_variant_new("(si)", member.c_str(), static_cast<gint32>(code)));
  }
  const std::string domain{given[2]};
  if (domain.empty()) return fault("DOMAIN must not be empty");
  if (!g_utf8_validate(domain.data(), static_cast<gssize>(domain.size()), nullptr)) {
    return fault("DOMAIN must be UTF-8 text");
  }
  return call("FailNextInDomain",
              g_variant_new("(ssi)", member.c_str(), domain.c_str(), static_cast<gint32>(code)));
}

// One call a line, as the --verbose log writes it, without the reply.
void print_calls(GVariant* reply) {
  GVariantIter* calls = nullptr;
  g_variant_get(reply, "(a(ssss))", &calls);
  const char* path = nullptr;
  const char* interface = nullptr;
  const char* member = nullptr;
  const char* arguments = nullptr;
  // The & formats borrow the strings from the reply, so the pointers hold only as long as it does.
  // An empty log prints nothing.
  while (g_variant_iter_loop(calls, "(&s&s&s&s)", &path, &interface, &member, &arguments)) {
    g_print("%s %s.%s %s\n", path, interface, member, arguments);
  }
  g_variant_iter_free(calls);
}

struct control_command {
  const char* name;
  const char* other_name;  // a second word for the command, or nullptr
  const char* usage;       // after "tarsel-sim "
  const char* summary;
  // Gets the word as typed, because one entry may serve two: `day` and `night` share a parser that
  // compares it.
  parsed_call (*parse)(std::string_view word, const words& given);
  // GDBus fails the call on a reply of another type, so print_reply may rely on this one.
  const char* reply_type;
  void (*print_reply)(GVariant* reply);  // nullptr: prints nothing
};

const control_command commands[] = {
    {"day", "night", "day | night", "makes it day or night; automatic intensities follow.",
     [](std::string_view word, const words& given) {
       return without_arguments(given, call("SetDay", g_variant_new("(b)", word == "day")));
     },
     "()", nullptr},
    {"card", nullptr, "card insert | remove", "fits the light card or removes it.",
     [](std::string_view, const words& given) {
       return choice(given, "insert", "remove", "SetCardFitted");
     },
     "()", nullptr},
    {"power", nullptr, "power sufficient | insufficient",
     "makes the power class suffice to drive the card, or not.",
     [](std::string_view, const words& given) {
       return choice(given, "sufficient", "insufficient", "SetPowerSufficient");
     },
     "()", nullptr},
    {"fail-next", nullptr, "fail-next MEMBER [CODE [DOMAIN]]",
     "fails the next call of MEMBER (a method or property name, or\n"
     "INTERFACE.MEMBER) with CODE (1 if not given) in the called\n"
     "service's error domain, or in DOMAIN.",
     [](std::string_view, const words& given) { return fail_next(given); }, "()", nullptr},
    {"calls", nullptr, "calls",
     "prints the calls the two services got since the last 'calls' or\n"
     "'reset', oldest first, one a line: PATH INTERFACE.MEMBER\n"
     "ARGUMENTS. Empties the log.",
     [](std::string_view, const words& given) {
       return without_arguments(given, call("TakeCallLog"));
     },
     "(a(ssss))", print_calls},
    {"reset", nullptr, "reset",
     "back to the device's first state: no pending failure, an empty log.",
     [](std::string_view, const words& given) { return without_arguments(given, call("Reset")); },
     "()", nullptr},
};

const control_command* find_command(std::string_view word) {
  const auto found =
      std::find_if(std::begin(commands), std::end(commands), [&](const control_command& each) {
        // The null check comes first, since comparing a string_view with a null pointer would read
        // through it.
        return each.name == word || (each.other_name != nullptr && each.other_name == word);
      });
  return found == std::end(commands) ? nullptr : &*found;
}

std::string bus_description() {
  const char* address = g_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address ? std::string{"the bus at "} + address : "the system bus";
}

// Takes over the error. When nobody owns the name, or the owner lacks the object, interface or
// method, there is no simulator to talk to and the status is 3; other errors count as a refusal
// and give 1.
int report_failed_call(const char* word, GError* raw) {
  const error_ptr error{raw};
  const bool nobody = g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  const bool not_ours =
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
  // Cuts the prefix with the D-Bus error name that GDBus puts before a remote message.
  g_dbus_error_strip_remote_error(error.get());
  const std::string bus = bus_description();
  if (nobody) {
    g_printerr(
        "tarsel-sim %s: no simulator runs on %s (nobody owns %s); start one with "
        "'tarsel-sim run' or 'tarsel-sim serve'\n",
        word, bus.c_str(), controller_name);
    return exit_no_simulator;
  }
  if (not_ours) {
    g_printerr("tarsel-sim %s: %s on %s is no simulator: %s\n", word, controller_name, bus.c_str(),
               error->message);
    return exit_no_simulator;
  }
  g_printerr("tarsel-sim %s: the simulator refused: %s\n", word, error->message);
  return exit_refused;
}

int send(const char* word, const control_command& command, const control_call& call) {
  GError* raw = nullptr;
  const connection_ptr bus{g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw)};
  if (!bus) {
    const error_ptr error{raw};
    g_printerr("tarsel-sim %s: no simulator to control: cannot connect to %s: %s\n", word,
               bus_description().c_str(), error->message);
    return exit_no_simulator;
  }
  // A bus that goes away fails the call; it must not end the program.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  // NO_AUTO_START keeps the bus from launching a service for the name, so that an absent simulator
  // shows as an error. The timeout of -1 is GDBus's default.
  const variant_ptr reply{g_dbus_connection_call_sync(
      bus.get(), controller_name, root_path, simulator_interface, call.member, call.arguments.get(),
      G_VARIANT_TYPE(command.reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &raw)};
  if (!reply) return report_failed_call(word, raw);
  if (command.print_reply) command.print_reply(reply.get());
  return 0;
}

// Help wins wherever it stands among the words and before any parsing: `fail-next Foo --help`
// prints the help and sends nothing.
bool asks_for_help(const words& given) {
  return std::any_of(given.begin(), given.end(),
                     [](std::string_view word) { return word == "--help" || word == "-h"; });
}

}  // namespace

bool is_control_command(std::string_view word) {
  return find_command(word) != nullptr;
}

int run_control_command(int argc, char** argv) {
  const std::string_view word = argv[0];
  // The word must have passed is_control_command(), as main() makes sure; an unknown one would
  // dereference null here.
  const control_command& command = *find_command(word);
  const words given(argv + 1, argv + argc);
  if (asks_for_help(given)) {
    g_print("Usage:\n  tarsel-sim %s\n\n%s\n", command.usage, command.summary);
    return 0;
  }
  const parsed_call parsed = command.parse(word, given);
  if (!parsed.call) {
    g_printerr("tarsel-sim %s: %s\nUsage: tarsel-sim %s\n", argv[0], parsed.fault.c_str(),
               command.usage);
    return exit_usage;
  }
  return send(argv[0], command, *parsed.call);
}

std::string control_usage_lines() {
  std::string lines;
  for (const control_command& command : commands) {
    lines += std::string{"  tarsel-sim "} + command.usage + "\n";
  }
  return lines;
}

std::string control_summaries() {
  // Width of the name column. The joined names must not be longer, or the unsigned subtraction
  // below would wrap: "day, night" has 10 characters and gets 2 blanks, "fail-next" has 9 and gets
  // 3.
  constexpr std::size_t column = 12;
  const std::string indent(column, ' ');
  std::string text;
  for (const control_command& command : commands) {
    std::string name = command.name;
    if (command.other_name != nullptr) name = name + ", " + command.other_name;
    std::string summary = command.summary;
    // Puts continuation lines under the summary column. The search goes on behind the newline just
    // handled, so it is not found again.
    for (std::size_t at = summary.find('\n'); at != std::string::npos;
         at = summary.find('\n', at + 1)) {
      summary.insert(at + 1, indent);
    }
    text += name + std::string(column - name.size(), ' ') + summary + "\n";
  }
  return text;
}

}  // namespace tarsel::sim
