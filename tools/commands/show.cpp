// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// show LIGHT and get LIGHT SETTING: the settings of one light that can be
// read. show lists a setting that the light does not support as such and
// fails on any other refusal; get reports every refusal, that one included.
#include "commands/commands.hpp"
#include "common/values.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarselctl {
namespace {

// The text cell for a refused reading. Its JSON counterpart is null, set in add_unsupported().
constexpr const char* not_supported = "not supported";
constexpr const char* light_key = "light";

// Collects settings of one light in both renderings.
class sheet {
 public:
  // `strict` decides what a "not supported" refusal does: false lists it as an entry, as show
  // wants, and true throws it like other failures, as get wants.
  sheet(std::string light, bool strict) : light_(std::move(light)), strict_(strict) {}

  // The pointer refers to the sheet's own string, so it stays valid for the library calls made
  // while the sheet lives.
  const char* light() const { return light_.c_str(); }

  // Makes one library call; false when the light does not support what was
  // asked and the sheet lists that instead of failing.
  template <typename Call>
  bool read(const readable_setting& chosen, Call&& call) const {
    // Built before the call because only a failure uses it: "Manual intensity" on led0 gives
    // "reading manual intensity of led0".
    const std::string what = "reading " + lowercase(chosen.label) + " of " + light_;
    if (strict_) {
      call_library(what, std::forward<Call>(call));
      return true;
    }
    return call_library_if_supported(what, std::forward<Call>(call));
  }

  // Entries keep the order of the calls, which becomes the order of the rows and the terse cells.
  // The document is present even when `value` is JSON null, so the key still appears in the
  // output.
  void add(const readable_setting& chosen, json value, std::string text) {
    entries_.push_back({chosen.label, {chosen.key, std::move(value), std::move(text)}});
  }

  void add_unsupported(const readable_setting& chosen) { add(chosen, nullptr, not_supported); }

  // Makes no library call, so this entry alone does not show that the light exists; show_light()
  // sees to that.
  void add_light() { entries_.push_back({"Light", {light_key, light_, light_}}); }

  // show: one document and one table of the values, or one terse line.
  result all(bool terse) const {
    // The labels go only into the table; the JSON uses the keys and the terse line has the bare
    // texts.
    record values;
    std::vector<row> rows;
    for (const entry& each : entries_) {
      values.push_back(each.value);
      rows.push_back({each.label, each.value.text});
    }
    return {document_of(values), terse ? format_terse({texts_of(values)}) : format_table(rows)};
  }

  // get: the one value alone.
  result only() const {
    // Needs at least one entry. get_setting() meets this because add_setting() either adds one
    // entry or throws.
    const field_value& value = entries_.front().value;
    return {value.document.value_or(nullptr), format_table({{value.text}})};
  }

 private:
  // `label` is not copied: it points to the string literals of readable_table or to "Light", which
  // outlive every sheet.
  struct entry {
    const char* label;
    field_value value;
  };

  // Lowers the first letter for use inside a sentence, unless the second is a capital too, which
  // marks an abbreviation: "Valid angle" becomes "valid angle", but "LEDs" stays as it is.
  static std::string lowercase(const char* label) {
    std::string text = label;
    if (!text.empty() && g_ascii_isupper(text[0]) &&
        !(text.size() > 1 && g_ascii_isupper(text[1]))) {
      text[0] = g_ascii_tolower(text[0]);
    }
    return text;
  }

  std::string light_;
  bool strict_;
  std::vector<entry> entries_;
};

// Serves numbers and flags alike, since both getters fill an int. A flag becomes a JSON boolean
// and yes or no, with any nonzero value counting as true: 1 gives true and "yes", while the number
// 1 gives 1 and "1".
void add_number(sheet& lines, const readable_setting& chosen) {
  int value = 0;
  if (!lines.read(chosen,
                  [&](GError** error) { return chosen.get_int(lines.light(), &value, error); })) {
    lines.add_unsupported(chosen);
  } else if (chosen.kind == reading_kind::flag) {
    lines.add(chosen, value != 0, yes_no(value != 0));
  } else {
    lines.add(chosen, value, std::to_string(value));
  }
}

void add_type(sheet& lines, const readable_setting& chosen) {
  char* raw = nullptr;
  if (!lines.read(chosen,
                  [&](GError** error) { return ts_get_led_type(lines.light(), &raw, error); })) {
    lines.add_unsupported(chosen);
    return;
  }
  // Takes ownership only after a successful read. add() receives copies of the text, so freeing it
  // on return is fine.
  text_ptr type{raw};
  lines.add(chosen, type.get(), type.get());
}

void add_range(sheet& lines, const readable_setting& chosen) {
  GList* raw = nullptr;
  if (!lines.read(chosen,
                  [&](GError** error) { return chosen.get_range(lines.light(), &raw, error); })) {
    lines.add_unsupported(chosen);
    return;
  }
  range_list_ptr ranges{raw};
  // A successful call may still bring no range. That reads "none" in the table, apart from "not
  // supported", though both are null in JSON.
  if (!ranges || !ranges->data) {
    lines.add(chosen, nullptr, "none");
    return;
  }
  // Only the first range of the list is shown: limits 0 and 100 give {"lower": 0, "upper": 100}
  // and "0 to 100". The values are copied before `ranges` frees the list.
  const auto* range = static_cast<const TarselRange*>(ranges->data);
  lines.add(chosen, {{"lower", range->lower}, {"upper", range->upper}},
            std::to_string(range->lower) + " to " + std::to_string(range->upper));
}

// The entry's led_type picks which intensities the one library function returns, so the manual and
// automatic entries share this code.
void add_leds(sheet& lines, const readable_setting& chosen) {
  int* raw = nullptr;
  int count = 0;
  if (!lines.read(chosen, [&](GError** error) {
        return ts_get_individual_led_intensities(lines.light(), &raw, &count, chosen.led_type,
                                                 error);
      })) {
    lines.add_unsupported(chosen);
    return;
  }
  int_array_ptr array{raw};
  // Copies `count` numbers out of the library's array, which is released on return. A count of 0
  // gives an empty JSON array.
  std::vector<int> values(array.get(), array.get() + count);
  lines.add(chosen, values, join_numbers(values));
}

// Adds exactly one entry for `chosen`, or throws. Each kind uses only its own part of the entry:
// get_int for numbers and flags, get_range for ranges, led_type for LEDs. A new kind needs a case
// here and in value_form().
void add_setting(sheet& lines, const readable_setting& chosen) {
  switch (chosen.kind) {
    case reading_kind::type:
      return add_type(lines, chosen);
    case reading_kind::number:
    case reading_kind::flag:
      return add_number(lines, chosen);
    case reading_kind::range:
      return add_range(lines, chosen);
    case reading_kind::leds:
      return add_leds(lines, chosen);
  }
}

// These helpers fill the members that a kind does not use: a null getter, and the manual intensity
// type as a mere filler, which only add_leds() would read.
constexpr readable_setting number(const char* name, const char* key, const char* label,
                                  int_getter get) {
  return {name, key, label, reading_kind::number, get, nullptr, TARSEL_INTENSITY_MANUAL};
}

constexpr readable_setting flag(const char* name, const char* key, const char* label,
                                int_getter get) {
  return {name, key, label, reading_kind::flag, get, nullptr, TARSEL_INTENSITY_MANUAL};
}

constexpr readable_setting range(const char* name, const char* key, const char* label,
                                 range_getter get) {
  return {name, key, label, reading_kind::range, nullptr, get, TARSEL_INTENSITY_MANUAL};
}

constexpr readable_setting leds(const char* name, const char* key, const char* label,
                                TarselIntensityType type) {
  return {name, key, label, reading_kind::leds, nullptr, nullptr, type};
}

// In the order show lists them; the names are those of set where both have one.
constexpr std::array<readable_setting, 17> readable_table = {{
    {"type", "type", "Type", reading_kind::type, nullptr, nullptr, TARSEL_INTENSITY_MANUAL},
    number("leds", "leds", "LEDs", ts_get_number_of_leds),
    flag("enabled", "enabled", "Enabled", ts_get_enabled),
    flag("on", "on", "On", ts_get_light_status),
    number("intensity", "intensity", "Intensity", ts_get_intensity),
    range("valid-intensity", "valid_intensity", "Valid intensity", ts_get_valid_intensity),
    number("manual-intensity", "manual_intensity", "Manual intensity", ts_get_manual_intensity),
    flag("automatic-intensity", "automatic_intensity", "Automatic intensity",
         ts_get_automatic_intensity),
    flag("day-night-sync", "day_night_sync", "Day/night sync", ts_get_sync_day_night),
    flag("day-night-sync-enabled", "day_night_sync_enabled", "Day/night sync enabled",
         ts_get_enable_sync_day_night),
    flag("uses-day-night", "uses_day_night", "Uses day/night", ts_get_use_day_night),
    number("angle", "angle", "Angle", ts_get_current_angle_of_illumination),
    range("valid-angle", "valid_angle", "Valid angle", ts_get_valid_angle_of_views),
    number("manual-angle", "manual_angle", "Manual angle", ts_get_manual_angle_of_illumination),
    flag("automatic-angle", "automatic_angle", "Automatic angle",
         ts_get_automatic_angle_of_illumination),
    leds("manual-led-intensities", "manual_led_intensities", "Manual LED intensities",
         TARSEL_INTENSITY_MANUAL),
    leds("automatic-led-intensities", "automatic_led_intensities", "Automatic LED intensities",
         TARSEL_INTENSITY_AUTOMATIC),
}};

}  // namespace

// The span refers to a table with static storage, so callers may keep it and pointers to its
// entries.
std::span<const readable_setting> readable_settings() {
  return readable_table;
}

// Describes the text that the add functions produce for a kind, so a change to their format
// belongs here too.
const char* value_form(reading_kind kind) {
  switch (kind) {
    case reading_kind::type:
      return "text";
    case reading_kind::number:
      return "N";
    case reading_kind::flag:
      return "yes|no";
    case reading_kind::range:
      return "LOWER to UPPER";
    case reading_kind::leds:
      return "N N ...";
  }
  return "";
}

// Lists the JSON keys, such as "valid_intensity", not the names with hyphens. "light" comes first,
// then the table's order; show_light() falls back on this list.
std::vector<std::string> show_field_names() {
  std::vector<std::string> names = {light_key};
  for (const readable_setting& chosen : readable_table) names.emplace_back(chosen.key);
  return names;
}

// Only the settings asked for are read. The light alone is no setting, but
// it is still looked up: show fails for a light the device does not have.
result show_light(const std::string& light, const field_request& asked) {
  sheet lines{light, false};
  bool read_any = false;
  // With no names given, all fields are read. The conditional yields a vector of its own, which
  // lives until the loop ends. Output follows the order asked for; a name given twice is read
  // twice and gets two rows but one JSON member.
  for (const std::string& name : asked.names.empty() ? show_field_names() : asked.names) {
    // "light" is no key of readable_table, so the inner loop finds nothing for it and read_any
    // stays false.
    if (name == light_key) lines.add_light();
    for (const readable_setting& chosen : readable_table) {
      if (name != chosen.key) continue;
      add_setting(lines, chosen);
      read_any = true;
    }
  }
  if (!read_any) {
    // Reached when only "light" was asked for, say. Reading the first setting, the type, throws if
    // the light cannot be read, while "not supported" passes. The separate sheet keeps that extra
    // value out of the output.
    sheet looked_up{light, false};
    add_setting(looked_up, readable_table.front());
  }
  return lines.all(asked.terse);
}

// The strict sheet makes read() throw on every refusal, so the add_unsupported() branches are not
// taken here.
result get_setting(const std::string& light, const readable_setting& chosen) {
  sheet lines{light, true};
  add_setting(lines, chosen);
  return lines.only();
}

}  // namespace tarselctl
