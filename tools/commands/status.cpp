// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// status: the device as a whole, and which features its controller offers.
#include "commands/commands.hpp"
#include "common/handles.hpp"
#include "common/values.hpp"

#include <array>
#include <optional>
#include <string>

namespace tarselctl {
namespace {

// Joins one bit of the probe's answer to its JSON key and its table label.
struct capability {
  TarselCapability bit;
  const char* key;
  const char* label;
};

// The features are listed in this order. A bit missing from the table still shows in
// capability_bits, but gets no row of its own.
constexpr std::array<capability, 7> capabilities = {{
    {TARSEL_CAP_AUTOMATIC_INTENSITY, "automatic_intensity", "automatic intensity"},
    {TARSEL_CAP_MANUAL_INTENSITY, "manual_intensity", "manual intensity"},
    {TARSEL_CAP_INTENSITY, "intensity", "intensity"},
    {TARSEL_CAP_INDIVIDUAL_LED_INTENSITY, "individual_led_intensity", "LED by LED intensity"},
    {TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION, "manual_angle", "manual angle"},
    {TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION, "automatic_angle", "automatic angle"},
    {TARSEL_CAP_SYNC_DAY_NIGHT, "day_night_sync", "day/night sync"},
}};

// The table's text for an empty optional; add_field writes null to the JSON for it.
constexpr const char* not_supported = "not supported";

// An empty result means the device does not support the question, which is not the same as false.
// Other failures throw.
template <typename Read>
std::optional<bool> read_device_flag(const char* what, Read read) {
  gboolean value = FALSE;
  if (!call_library_if_supported(what, [&](GError** error) { return read(&value, error); })) {
    return std::nullopt;
  }
  return value != FALSE;
}

// Separate from read_device_flag because the answer is a count: 0 has to stay a number and not
// turn into false.
std::optional<int> read_light_count() {
  int count = 0;
  if (!call_library_if_supported("reading the number of lights", [&](GError** error) {
        return ts_get_number_of_lights(&count, error);
      })) {
    return std::nullopt;
  }
  return count;
}

// Tests whether there is a value, not what it is: a count of 0 prints "0" and false goes through
// show, while only an empty optional becomes null and "not supported".
template <typename Value, typename Show>
void add_field(result& outcome, std::vector<row>& rows, const char* key, const char* label,
               const std::optional<Value>& value, Show show) {
  outcome.document[key] = value ? json(*value) : json();
  rows.push_back({label, value ? show(*value) : not_supported});
}

// The probe's seven reads go out together through its asynchronous form,
// about three times as fast as one after another.
int probe_capabilities() {
  // Lives on the stack although the callback writes to it later. That holds because the function
  // does not return before done is set.
  struct probe {
    bool done = false;
    int bits = 0;
  } state;
  // A private context, made the thread's default before the call starts, so that the completion is
  // delivered here. The loop below then runs the callback on this same thread, which is why done
  // needs no lock. Starting the call before the push would leave the loop waiting on a context
  // that gets nothing.
  const tarsel::internal::main_context_ptr context{g_main_context_new()};
  g_main_context_push_thread_default(context.get());
  ts_get_service_capability_async(
      nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* waiting = static_cast<probe*>(data);
        waiting->bits = ts_get_service_capability_finish(result, nullptr);
        waiting->done = true;
      },
      &state);
  while (!state.done) g_main_context_iteration(context.get(), TRUE);
  // Must undo the push above on the same thread, while the context is still held.
  g_main_context_pop_thread_default(context.get());
  return state.bits;
}

// Writes the raw bits as well as one yes or no for each feature.
void add_capabilities(result& outcome, std::vector<row>& rows) {
  const int bits = probe_capabilities();
  outcome.document["capability_bits"] = bits;
  // A reference into outcome.document, so finish with it before adding another key there.
  json& offered = outcome.document["capabilities"];
  offered = json::object();
  rows.push_back({"Features of led0:"});
  for (const capability& feature : capabilities) {
    // With a feature bit of 4, bits of 6 give 6 & 4 = 4, a yes, and bits of 3 give 3 & 4 = 0, a
    // no.
    const bool available = (bits & feature.bit) != 0;
    offered[feature.key] = available;
    rows.push_back({std::string("  ") + feature.label, yes_no(available)});
  }
}

}  // namespace

// The three plain reads come first, so a failure in one of them throws before the probe is
// started. Rows and JSON keys are then added side by side, and the table is formatted once the
// last row is in.
result show_status() {
  auto ir_cut_filter =
      read_device_flag("reading whether there is an IR cut filter", ts_get_ir_cut_filter_available);
  auto day = read_device_flag("reading whether it is day", ts_get_day);
  auto lights = read_light_count();

  result outcome;
  std::vector<row> rows;
  add_field(outcome, rows, "ir_cut_filter", "IR cut filter", ir_cut_filter,
            [](bool value) { return yes_no(value); });
  add_field(outcome, rows, "day", "Time of day", day,
            [](bool value) { return std::string(value ? "day" : "night"); });
  add_field(outcome, rows, "lights", "Lights", lights,
            [](int value) { return std::to_string(value); });
  add_capabilities(outcome, rows);
  outcome.text = format_table(rows);
  return outcome;
}

}  // namespace tarselctl
