// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// tarsel::watch against the simulator: it tells what a C watch beside it
// tells, through its moves; it stops when destroyed inside its own callback;
// a refused start frees the callback and says why.
#include "cpp_test_support.hpp"
#include "sim_environment.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tarsel::test {
namespace {

using tarsel::sim::testing::sim_environment;

// Printed as g_variant_print() prints the C event's GVariant, so that both
// sides read alike.
std::string printed_setting(const tarsel::setting_value& value) {
  // The call operators for int and bool both match exactly, so a flag prints as true or false
  // rather than as 1 or 0. Text gets single quotes, as in 'IR', which the last checks of the first
  // test rely on.
  struct printer {
    std::string operator()(int number) const { return std::to_string(number); }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(const std::string& text) const { return "'" + text + "'"; }
    // A separator goes before every number but the first: {10, 20} gives "[10, 20]", and an empty
    // vector gives "[]".
    std::string operator()(const std::vector<int>& numbers) const {
      std::string text = "[";
      for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
      return text + "]";
    }
    std::string operator()(const tarsel::range& bounds) const {
      return "(" + std::to_string(bounds.lower) + ", " + std::to_string(bounds.upper) + ")";
    }
  };
  return std::visit(printer{}, value);
}

// Both sides go through this one layout, and the helpers below take it apart again: the sequence
// number ends at the first space, and " initial" ends the line if it is there at all. An initial
// type event numbered 3 could read "3 kind 1 led0 type 'IR' - initial". Changing the layout means
// changing changes_of(), initial_of() and has_manual_intensity() too.
std::string printed_line(std::uint64_t sequence, int kind, const std::string& light,
                         const std::string& setting, const std::string& value,
                         const std::string& previous, bool initial) {
  std::ostringstream out;
  out << sequence << " kind " << kind << " " << light << " " << setting << " " << value << " "
      << previous << (initial ? " initial" : "");
  return out.str();
}

std::string printed_event(const tarsel::watch_event& event) {
  // An absent optional prints as "-", the same mark printed_c_event() uses for a null pointer, so
  // that a missing part compares equal on both sides.
  const auto or_dash = [](const auto& part, auto print) { return part ? print(*part) : "-"; };
  const auto as_is = [](const std::string& text) { return text; };
  return printed_line(event.sequence, static_cast<int>(event.kind), or_dash(event.light_id, as_is),
                      or_dash(event.setting, as_is), or_dash(event.value, printed_setting),
                      or_dash(event.previous, printed_setting), event.initial);
}

std::string printed_c_event(const TarselWatchEvent* event) {
  const auto text_or_dash = [](const char* text) { return std::string{text ? text : "-"}; };
  const auto value_or_dash = [](GVariant* value) {
    if (!value) return std::string{"-"};
    // FALSE leaves out GVariant's type annotations, which printed_setting() does not write either.
    // The text is copied into a std::string before the handle frees it.
    const internal::text_ptr printed{g_variant_print(value, FALSE)};
    return std::string{printed.get()};
  };
  return printed_line(tarsel_watch_event_get_sequence(event),
                      static_cast<int>(tarsel_watch_event_get_kind(event)),
                      text_or_dash(tarsel_watch_event_get_light_id(event)),
                      text_or_dash(tarsel_watch_event_get_setting(event)),
                      value_or_dash(tarsel_watch_event_get_value(event)),
                      value_or_dash(tarsel_watch_event_get_previous(event)),
                      tarsel_watch_event_is_initial(event) != FALSE);
}

// The events after the first round, without their numbers, in order of
// their text: a round may read one setting before a change and another
// after it, so two watches may see one change's events in either order.
std::vector<std::string> changes_of(const std::vector<std::string>& events) {
  std::vector<std::string> changes;
  for (const std::string& line : events) {
    // Cutting after the first space turns "12 kind 2 led0 ..." into "kind 2 led0 ...". The number
    // has to go, since it depends on the order in which a watch saw the events.
    if (!line.ends_with(" initial")) changes.push_back(line.substr(line.find(' ') + 1));
  }
  std::sort(changes.begin(), changes.end());
  return changes;
}

// Unlike changes_of(), this keeps the sequence numbers and the order of arrival, so comparing two
// results is strict about both.
std::vector<std::string> initial_of(const std::vector<std::string>& events) {
  std::vector<std::string> initial;
  for (const std::string& line : events) {
    if (line.ends_with(" initial")) initial.push_back(line);
  }
  return initial;
}

bool has_event(const std::vector<std::string>& events, const std::string& part) {
  for (const std::string& event : events)
    if (event.find(part) != std::string::npos) return true;
  return false;
}

// Whether led0's manual intensity came, in the first round or after it.
bool has_manual_intensity(const std::vector<std::string>& events, bool initial) {
  // The spaces around the name tie the match to whole fields of the printed line. With `initial`
  // false, a line counts only if it lacks the " initial" mark.
  for (const std::string& event : events)
    if (event.find(" led0 manual-intensity ") != std::string::npos &&
        (event.find(" initial") != std::string::npos) == initial)
      return true;
  return false;
}

// Sets *gone when the callback that holds it is destroyed.
struct destroyed_flag {
  bool* gone;
  explicit destroyed_flag(bool* flag) : gone(flag) {}
  // The moved-from flag is left null, so moving the callback from holder to holder reports
  // nothing; only the last one to hold the pointer sets *gone. With copying deleted, a lambda that
  // captures a flag can be moved but not copied.
  destroyed_flag(destroyed_flag&& other) noexcept : gone(std::exchange(other.gone, nullptr)) {}
  destroyed_flag(const destroyed_flag&) = delete;
  destroyed_flag& operator=(const destroyed_flag&) = delete;
  ~destroyed_flag() {
    if (gone) *gone = true;
  }
};

class CppWatch : public ::testing::Test {
 protected:
  // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs against a
  // simulator that could not be reset.
  void SetUp() override { ASSERT_TRUE(sim_environment::bus().reset()); }
};

TEST_F(CppWatch, TellsWhatTheCWatchTellsThroughItsMoves) {
  // Declared before the watches so that it is destroyed after the C++ ones, and pushed before they
  // start, since the callback below expects it to be the thread's default context.
  const pushed_context context;
  std::vector<std::string> from_c;
  const auto c_callback = [](const TarselWatchEvent* event, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back(printed_c_event(event));
  };
  const char* const led0[] = {"led0", nullptr};
  GError* failure = nullptr;
  TarselWatch* c_watch = ts_watch_new(led0, 0, c_callback, &from_c, nullptr, &failure);
  ASSERT_NE(c_watch, nullptr) << failure->message;

  const auto before = std::chrono::system_clock::now();
  std::vector<std::string> from_cpp;
  std::vector<std::chrono::system_clock::time_point> times;
  // The callback holds references to from_cpp and times, which therefore have to be declared
  // before any watch that may call it.
  tarsel::watch first{{"led0"}, [&](const tarsel::watch_event& event) {
                        EXPECT_EQ(g_main_context_get_thread_default(), context.get());
                        from_cpp.push_back(printed_event(event));
                        times.push_back(event.time);
                      }};
  tarsel::watch second{std::move(first)};
  EXPECT_FALSE(first);
  // Gives a condition for run_until(). `initial` is captured by value because the parameter is
  // gone by the time the condition runs. Equal sizes are asked for as well, so that neither side
  // is compared while it is still behind the other.
  const auto read_in_full = [&](bool initial) {
    return [&, initial] {
      return has_manual_intensity(from_c, initial) && has_manual_intensity(from_cpp, initial) &&
             from_c.size() == from_cpp.size();
    };
  };
  context.run_until(read_in_full(true));

  // Moved again between the first round and the change.
  tarsel::watch third;
  third = std::move(second);
  ASSERT_TRUE(third);
  const tarsel::light led{"led0"};
  const int manual = led.manual_intensity();
  // The new value has to differ from the present one, or there would be no change to report: 50
  // becomes 60, and anything else becomes 50.
  const int changed = manual == 50 ? 60 : 50;
  // Through the logic service, which signals the change.
  led.set_manual_intensity(changed);
  context.run_until(read_in_full(false));
  const auto after = std::chrono::system_clock::now();

  // The first round must agree line by line, numbers included; the later changes are compared
  // without numbers and sorted.
  EXPECT_EQ(initial_of(from_cpp), initial_of(from_c));
  EXPECT_EQ(changes_of(from_cpp), changes_of(from_c));
  // The 0 is a mere filler for the sequence number: it is cut off below just as changes_of() cuts
  // it from the real lines.
  const std::string change = printed_line(0, TARSEL_WATCH_EVENT_CHANGED, "led0", "manual-intensity",
                                          std::to_string(changed), std::to_string(manual), false);
  const std::vector<std::string> changes = changes_of(from_cpp);
  EXPECT_NE(std::find(changes.begin(), changes.end(), change.substr(change.find(' ') + 1)),
            changes.end());
  EXPECT_TRUE(has_event(from_cpp, "kind 1 led0 - - - initial"));
  EXPECT_TRUE(has_event(from_cpp, " led0 valid-intensity (0, 100) - initial"));
  EXPECT_TRUE(has_event(from_cpp, " led0 manual-led-intensities ["));
  EXPECT_TRUE(has_event(from_cpp, " led0 type 'IR' - initial"));
  for (const auto& time : times) {
    EXPECT_LE(before, time);
    EXPECT_LE(time, after);
  }
  // The watch was given the address of from_c, so it is released while that vector still exists.
  ts_watch_unref(c_watch);
}

TEST_F(CppWatch, StopsWhenDestroyedInItsOwnCallback) {
  const pushed_context context;
  int calls = 0;
  bool callback_gone = false;
  tarsel::watch held{tarsel::all_lights,
                     [&, flag = destroyed_flag{&callback_gone}](const tarsel::watch_event&) {
                       ++calls;
                       // Assigning an empty watch destroys the running one from within its own
                       // callback. The captures, `held` and the flag among them, must outlive this
                       // statement, which the next line checks.
                       held = tarsel::watch{};
                       EXPECT_FALSE(callback_gone) << "destroyed while it runs";
                     }};
  // The wait ends once the callback object has been freed, which can happen only after the call
  // above has returned.
  context.run_until([&] { return callback_gone; });
  // Whatever the context still holds runs; none of it is the callback.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(held);
}

TEST_F(CppWatch, RefusedStartFreesTheCallbackAndSaysWhy) {
  using namespace std::chrono_literals;
  struct refusal {
    tarsel::watched_lights lights;
    std::chrono::milliseconds interval;
    tarsel::errc code;
  };
  // The second case has a name of five characters, the last a NUL: read as a C string it would
  // pass for led0. In the last case 1LL << 32 is 4294967296 ms, which cut to 32 bits would be 0,
  // an interval the first test starts its C watch with.
  const refusal refusals[] = {
      {{"ledx"}, 1s, tarsel::errc::invalid_light_id},
      {{"led0", std::string{"led0\0", 5}}, 1s, tarsel::errc::invalid_light_id},
      {tarsel::all_lights, 99ms, tarsel::errc::invalid_argument},
      {{"led0"}, 2h, tarsel::errc::invalid_argument},
      {tarsel::all_lights, std::chrono::milliseconds{1LL << 32}, tarsel::errc::invalid_argument},
  };
  for (const refusal& each : refusals) {
    bool gone = false;
    bool called = false;
    const tarsel::result<tarsel::watch> refused = tarsel::watch::create(
        each.lights, each.interval,
        [&called, flag = destroyed_flag{&gone}](const tarsel::watch_event&) { called = true; },
        std::nothrow);
    // Fatal, because the lines below read refused.error(), which needs a refusal.
    ASSERT_FALSE(refused) << each.interval.count();
    EXPECT_EQ(refused.error().code(), each.code) << refused.error().what();
    // Checked while `refused` is still alive, so the callback must have been freed by create()
    // itself and not along with its result.
    EXPECT_TRUE(gone) << "the callback is freed once, by the wrapper";
    EXPECT_FALSE(called);
    try {
      const tarsel::watch thrown{each.lights, each.interval, [](const tarsel::watch_event&) {}};
      // ADD_FAILURE() records the failure without leaving the function, so the remaining cases
      // still run.
      ADD_FAILURE() << "no exception for " << each.interval.count();
    } catch (const tarsel::error& e) {
      EXPECT_EQ(e.code(), each.code);
      EXPECT_STREQ(e.what(), refused.error().what());
    }
  }
}

}  // namespace
}  // namespace tarsel::test
