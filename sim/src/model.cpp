// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarsel::sim {

namespace {

// Full brightness on every level, and the beam at its lower angle; a light without an angle range
// keeps both angles at 0. Fields not set here keep the defaults of light_state, so the light
// starts switched off and in manual mode.
light_state initial_state(const light_spec& spec) {
  light_state state;
  state.intensity = spec.intensity.upper;
  state.manual_intensity = spec.intensity.upper;
  // Both LED lists get exactly spec.leds entries. The index check compares with spec.leds and not
  // with the list, so the lengths must stay equal.
  const auto leds = static_cast<std::size_t>(spec.leds);
  state.manual_leds.assign(leds, spec.intensity.upper);
  state.automatic_leds.assign(leds, spec.intensity.upper);
  if (spec.angle) {
    state.current_angle = spec.angle->lower;
    state.manual_angle = spec.angle->lower;
  }
  return state;
}

// Enough of an identifier or type to recognise it in a refusal.
constexpr std::size_t echoed_text_bytes = 64;

// Caps what a caller's text can add to a message: 64 bytes plus the two quotes, however long the
// text is.
std::string quoted(std::string_view text) {
  return "\"" + excerpt(text, echoed_text_bytes) + "\"";
}

error_reply controller_fault(int code, std::string message) {
  return error_reply{controller_domain, code, std::move(message)};
}
error_reply logic_fault(int code, std::string message) {
  return error_reply{logic_domain, code, std::move(message)};
}

std::string range_text(const value_range& range) {
  return std::to_string(range.lower) + ".." + std::to_string(range.upper);
}

// Returns a reference into the state, so assigning through it changes the light itself. The const
// overload below serves the reading calls.
std::vector<int>& leds_of(light_state& state, intensity_type type) {
  return type == intensity_type::manual ? state.manual_leds : state.automatic_leds;
}
const std::vector<int>& leds_of(const light_state& state, intensity_type type) {
  return type == intensity_type::manual ? state.manual_leds : state.automatic_leds;
}

// A node or identifier number as the inventory writes it: decimal digits, no
// sign, no blank, no leading zero.
std::optional<int> canonical_number(std::string_view text) {
  // Six digits at most, so the largest result is 999999 and the sum below cannot overflow an int.
  if (text.empty() || text.size() > 6) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Gives each number a single spelling: "0" passes, "007" does not.
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  int number = 0;
  // For "42" the number goes 0, 4, then 4 * 10 + 2 = 42.
  for (char digit : text) number = number * 10 + (digit - '0');
  return number;
}

refusal check_intensity(const simulated_light& light, int intensity) {
  if (light.spec.intensity.contains(intensity)) return std::nullopt;
  return controller_fault(controller_code::intensity,
                          "Intensity " + std::to_string(intensity) + " outside " +
                              range_text(light.spec.intensity) + " of " + light.name());
}

// LEDs count from 0: with 4 LEDs, 0 to 3 pass and 4 is refused. Callers index the LED lists right
// after this check, so it has to come first.
refusal check_led_index(const simulated_light& light, int led) {
  if (led >= 0 && led < light.spec.leds) return std::nullopt;
  return controller_fault(controller_code::unknown_light,
                          light.name() + " has no LED " + std::to_string(led));
}

}  // namespace

std::string excerpt(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string{text};
  constexpr std::string_view mark = "...";
  // The mark counts towards the limit: of 64 bytes, 61 are left for the text. Since the text is
  // longer than max_bytes, text[end] below is always a valid byte, the first one to be dropped.
  std::size_t end = max_bytes > mark.size() ? max_bytes - mark.size() : 0;
  // Back to the first byte of a sequence: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // With a limit of 8, end starts at 5. If a two-byte character fills bytes 4 and 5, byte 5 is a
  // continuation byte, end steps back to 4, and four bytes plus the mark remain.
  return std::string{text.substr(0, end)} + std::string{mark};
}

simulated_device::simulated_device(device_spec spec) : spec_{std::move(spec)} {
  // Reads spec_, as the parameter has been moved from. The states are left blank here because
  // reset() fills them, so a new device and a reset one start out the same.
  for (const light_spec& light : spec_.lights) lights_.push_back(simulated_light{light, {}});
  reset();
}

void simulated_device::reset() {
  day_ = spec_.day;
  card_fitted_ = spec_.card_fitted;
  power_sufficient_ = spec_.power_sufficient;
  // In place: the D-Bus side keeps pointers to the lights.
  for (simulated_light& light : lights_) light.state = initial_state(light.spec);
}

// The pointer leads into lights_, so it holds only while that vector neither grows nor shrinks.
// Should two lights share a number, the first one is found.
simulated_light* simulated_device::light_at_node(std::string_view node) {
  const auto number = canonical_number(node);
  if (!number) return nullptr;
  const auto found =
      std::find_if(lights_.begin(), lights_.end(),
                   [&](const simulated_light& light) { return light.spec.number == *number; });
  return found == lights_.end() ? nullptr : &*found;
}

simulated_light* simulated_device::light_named(std::string_view identifier) {
  // Passing this test means at least three characters, so substr(3) cannot throw. A bare "led"
  // leaves an empty text, which canonical_number turns down.
  if (identifier.substr(0, 3) != "led") return nullptr;
  return light_at_node(identifier.substr(3));
}

void simulated_device::set_day(bool day) {
  // Must be stored before the loop, because automatic_intensity_level reads day_. Lights in manual
  // mode keep their intensity.
  day_ = day;
  for (simulated_light& light : lights_) {
    if (light.state.automatic_intensity) {
      light.state.intensity = automatic_intensity_level(light);
    }
  }
}

bool simulated_device::use_day_night(const simulated_light& light) const {
  // Two switches have to agree: set_sync_day_night sets the first, set_enable_sync_day_night the
  // second.
  return light.state.sync_day_night && light.state.enable_sync_day_night;
}

// Worked out afresh on each call from the device's flags and the light's state, so no setter has
// to keep it up to date. A light that is on at intensity 50 is dark by day if it follows day and
// night, and lit otherwise.
bool simulated_device::lit(const simulated_light& light) const {
  const light_state& state = light.state;
  return card_fitted_ && power_sufficient_ && state.enabled && state.on &&
         !(use_day_night(light) && day_) && state.intensity > 0;
}

// The simulated light sensor: darkest level by day, brightest at night.
int simulated_device::automatic_intensity_level(const simulated_light& light) const {
  return day_ ? light.spec.intensity.lower : light.spec.intensity.upper;
}

std::string simulated_device::inventory() const {
  std::vector<group_fields> groups;
  // Without a card the list stays empty, though the lights and their states are kept for when a
  // card is fitted again.
  if (card_fitted_) {
    for (const simulated_light& light : lights_) {
      groups.push_back(group_fields{light.spec.type, light.spec.number, light.spec.leds,
                                    light.state.enabled, light.state.sync_day_night, lit(light),
                                    light.state.automatic_intensity, light.state.automatic_angle});
    }
  }
  return inventory_text(groups);
}

// ---- Controller ------------------------------------------------------------

refusal simulated_device::check_reachable(const simulated_light& light) const {
  // The missing card is reported ahead of low power when both apply; logic_light keeps the same
  // order with its own codes.
  if (!card_fitted_) return controller_fault(controller_code::no_card, "No light card fitted");
  if (!power_sufficient_) {
    return controller_fault(controller_code::power_class,
                            "Power class too low to drive " + light.name());
  }
  return std::nullopt;
}

refusal simulated_device::check_zoom(const simulated_light& light) const {
  // Passing this check is what allows a caller to dereference spec.angle.
  if (light.spec.angle) return std::nullopt;
  return controller_fault(controller_code::not_supported,
                          light.name() + " has no angle of illumination control");
}

refusal simulated_device::parse_type(std::string_view text, intensity_type& type) {
  // The match is exact, case included. On a refusal, type is left as it was.
  if (text == "manual") {
    type = intensity_type::manual;
  } else if (text == "automatic") {
    type = intensity_type::automatic;
  } else {
    return controller_fault(controller_code::intensity_type,
                            "Unknown intensity type " + quoted(text));
  }
  return std::nullopt;
}

// Like the other controller setters, this does not look at the card or the power; check_reachable
// is a separate call. The logic calls have that check built in through logic_light.
refusal simulated_device::set_manual_on(simulated_light& light, bool on) {
  light.state.on = on;
  return std::nullopt;
}

refusal simulated_device::set_intensity(simulated_light& light, int intensity) {
  if (auto refused = check_intensity(light, intensity)) return refused;
  // Leaves manual_intensity alone, so the value lasts only until something recomputes the
  // intensity. With a manual intensity of 80, setting 30 here and then calling
  // set_automatic_intensity(false) gives 80 again.
  light.state.intensity = intensity;
  return std::nullopt;
}

refusal simulated_device::set_enabled(simulated_light& light, bool enabled) {
  light.state.enabled = enabled;
  return std::nullopt;
}

refusal simulated_device::set_enable_sync_day_night(simulated_light& light, bool enable) {
  light.state.enable_sync_day_night = enable;
  return std::nullopt;
}

refusal simulated_device::set_led_intensity(simulated_light& light, int led, int intensity,
                                            std::string_view type) {
  intensity_type which{};
  // When several arguments are bad, the order decides the answer: type first, then LED, then
  // intensity.
  if (auto refused = parse_type(type, which)) return refused;
  if (auto refused = check_led_index(light, led)) return refused;
  if (auto refused = check_intensity(light, intensity)) return refused;
  leds_of(light.state, which)[static_cast<std::size_t>(led)] = intensity;
  return std::nullopt;
}

refusal simulated_device::led_intensity(const simulated_light& light, int led,
                                        std::string_view type, int& intensity) const {
  intensity_type which{};
  if (auto refused = parse_type(type, which)) return refused;
  if (auto refused = check_led_index(light, led)) return refused;
  // The output is written only after both checks pass; on a refusal the caller's value is
  // untouched.
  intensity = leds_of(light.state, which)[static_cast<std::size_t>(led)];
  return std::nullopt;
}

refusal simulated_device::set_led_intensities(simulated_light& light,
                                              std::span<const std::int32_t> intensities,
                                              std::string_view type) {
  intensity_type which{};
  if (auto refused = parse_type(type, which)) return refused;
  // Only a full list is accepted, which keeps the stored list at spec.leds entries.
  if (intensities.size() != static_cast<std::size_t>(light.spec.leds)) {
    return controller_fault(controller_code::intensity,
                            std::to_string(intensities.size()) + " intensities for the " +
                                std::to_string(light.spec.leds) + " LEDs of " + light.name());
  }
  // Every value is checked before the first is stored, so one bad entry leaves all LEDs as they
  // were.
  for (int intensity : intensities) {
    if (auto refused = check_intensity(light, intensity)) return refused;
  }
  leds_of(light.state, which).assign(intensities.begin(), intensities.end());
  return std::nullopt;
}

refusal simulated_device::led_intensities(const simulated_light& light, std::string_view type,
                                          std::vector<int>& intensities) const {
  intensity_type which{};
  if (auto refused = parse_type(type, which)) return refused;
  intensities = leds_of(light.state, which);
  return std::nullopt;
}

refusal simulated_device::set_automatic_intensity(simulated_light& light, bool automatic) {
  light.state.automatic_intensity = automatic;
  // Leaving automatic mode brings back the last manual intensity, which automatic mode never
  // overwrites.
  light.state.intensity =
      automatic ? automatic_intensity_level(light) : light.state.manual_intensity;
  return std::nullopt;
}

refusal simulated_device::change_angle(simulated_light& light, int angle) {
  // Has to precede the range test, which dereferences the optional angle.
  if (auto refused = check_zoom(light)) return refused;
  if (!light.spec.angle->contains(angle)) {
    return controller_fault(controller_code::angle, "Angle " + std::to_string(angle) + " outside " +
                                                        range_text(*light.spec.angle) + " of " +
                                                        light.name());
  }
  // Moves only the current angle. The remembered manual angle stays, and
  // set_automatic_angle_mode(false) returns to it.
  light.state.current_angle = angle;
  return std::nullopt;
}

refusal simulated_device::set_power(simulated_light& light, double power) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(power >= 0.0 && power <= 1.0)) {
    return controller_fault(controller_code::intensity, "Power intensity " + std::to_string(power) +
                                                            " outside 0..1 of " + light.name());
  }
  light.state.power = power;
  return std::nullopt;
}

// ---- Logic service ---------------------------------------------------------

refusal simulated_device::logic_light(std::string_view identifier, simulated_light*& light) {
  // The name is resolved first, so an unknown light is reported even with no card fitted, and the
  // power message can use light->name(). The pointer may be set although the call is refused;
  // callers use it only on success.
  light = light_named(identifier);
  if (light == nullptr) {
    return logic_fault(logic_code::unknown_light, "No light " + quoted(identifier));
  }
  if (!card_fitted_) return logic_fault(logic_code::no_card, "No light card fitted");
  if (!power_sufficient_) {
    return logic_fault(logic_code::power_class, "Power class too low to drive " + light->name());
  }
  return std::nullopt;
}

refusal simulated_device::logic_zoom(const simulated_light& light) const {
  // The same test as check_zoom, answered in the logic service's domain, whose code numbers
  // differ.
  if (light.spec.angle) return std::nullopt;
  return logic_fault(logic_code::not_supported,
                     light.name() + " has no angle of illumination control");
}

refusal simulated_device::activate(std::string_view identifier, bool activate) {
  simulated_light* light = nullptr;
  if (auto refused = logic_light(identifier, light)) return refused;
  // The same flag that set_manual_on switches, so the last call from either service wins.
  light->state.on = activate;
  return std::nullopt;
}

refusal simulated_device::set_manual_intensity(std::string_view identifier, int intensity) {
  simulated_light* light = nullptr;
  if (auto refused = logic_light(identifier, light)) return refused;
  // Tested here and not through check_intensity, which would answer with the controller's domain
  // and code.
  if (!light->spec.intensity.contains(intensity)) {
    return logic_fault(logic_code::intensity, "Intensity " + std::to_string(intensity) +
                                                  " outside " + range_text(light->spec.intensity) +
                                                  " of " + light->name());
  }
  light->state.manual_intensity = intensity;
  // In automatic mode the value is only remembered: setting 40 leaves the current intensity alone
  // until set_automatic_intensity(false) applies the 40.
  if (!light->state.automatic_intensity) light->state.intensity = intensity;
  return std::nullopt;
}

refusal simulated_device::set_automatic_angle_mode(std::string_view identifier, bool automatic) {
  simulated_light* light = nullptr;
  if (auto refused = logic_light(identifier, light)) return refused;
  if (auto refused = logic_zoom(*light)) return refused;
  // The manual angle is not touched, so switching the mode off again restores it.
  light->state.automatic_angle = automatic;
  // The automatic mode opens the beam fully.
  light->state.current_angle = automatic ? light->spec.angle->upper : light->state.manual_angle;
  return std::nullopt;
}

refusal simulated_device::set_manual_angle(std::string_view identifier, int angle) {
  simulated_light* light = nullptr;
  if (auto refused = logic_light(identifier, light)) return refused;
  if (auto refused = logic_zoom(*light)) return refused;
  if (!light->spec.angle->contains(angle)) {
    return logic_fault(logic_code::angle, "Angle " + std::to_string(angle) + " outside " +
                                              range_text(*light->spec.angle) + " of " +
                                              light->name());
  }
  light->state.manual_angle = angle;
  // As with the intensity, an angle set during automatic mode waits in manual_angle until that
  // mode ends.
  if (!light->state.automatic_angle) light->state.current_angle = angle;
  return std::nullopt;
}

refusal simulated_device::set_sync_day_night(std::string_view identifier, bool synchronize) {
  simulated_light* light = nullptr;
  if (auto refused = logic_light(identifier, light)) return refused;
  // Takes effect through use_day_night, and so only while enable_sync_day_night is set as well;
  // the on flag and the intensity do not change.
  light->state.sync_day_night = synchronize;
  return std::nullopt;
}

}  // namespace tarsel::sim
