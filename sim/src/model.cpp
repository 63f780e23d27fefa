#include "model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarsel::sim {

namespace {

LightState initial_state(const LightSpec& spec) {
  LightState state;
  state.intensity = spec.intensity.upper;
  state.manual_intensity = spec.intensity.upper;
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

std::string quoted(std::string_view text) {
  return "\"" + excerpt(text, echoed_text_bytes) + "\"";
}

Fault controller_fault(int code, std::string message) {
  return Fault{controller_domain, code, std::move(message)};
}
Fault logic_fault(int code, std::string message) {
  return Fault{logic_domain, code, std::move(message)};
}

std::string range_text(const Range& range) {
  return std::to_string(range.lower) + ".." + std::to_string(range.upper);
}

std::vector<int>& leds_of(LightState& state, IntensityType type) {
  return type == IntensityType::manual ? state.manual_leds : state.automatic_leds;
}
const std::vector<int>& leds_of(const LightState& state, IntensityType type) {
  return type == IntensityType::manual ? state.manual_leds : state.automatic_leds;
}

// A node or identifier number as the inventory writes it: decimal digits, no
// sign, no blank, no leading zero.
std::optional<int> canonical_number(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  int number = 0;
  for (char digit : text) number = number * 10 + (digit - '0');
  return number;
}

Refusal check_intensity(const Light& light, int intensity) {
  if (light.spec.intensity.contains(intensity)) return std::nullopt;
  return controller_fault(controller_code::intensity,
                          "Intensity " + std::to_string(intensity) + " outside " +
                              range_text(light.spec.intensity) + " of " + light.name());
}

Refusal check_led_index(const Light& light, int led) {
  if (led >= 0 && led < light.spec.leds) return std::nullopt;
  return controller_fault(controller_code::unknown_light,
                          light.name() + " has no LED " + std::to_string(led));
}

}  // namespace

std::string excerpt(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string{text};
  constexpr std::string_view mark = "...";
  std::size_t end = max_bytes > mark.size() ? max_bytes - mark.size() : 0;
  // Back to the first byte of a sequence: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string{text.substr(0, end)} + std::string{mark};
}

Device::Device(DeviceSpec spec) : spec_{std::move(spec)} {
  for (const LightSpec& light : spec_.lights) lights_.push_back(Light{light, {}});
  reset();
}

void Device::reset() {
  day_ = spec_.day;
  card_fitted_ = spec_.card_fitted;
  power_sufficient_ = spec_.power_sufficient;
  // In place: the D-Bus side keeps pointers to the lights.
  for (Light& light : lights_) light.state = initial_state(light.spec);
}

Light* Device::light_at_node(std::string_view node) {
  const auto number = canonical_number(node);
  if (!number) return nullptr;
  const auto found = std::find_if(lights_.begin(), lights_.end(),
                                  [&](const Light& light) { return light.spec.number == *number; });
  return found == lights_.end() ? nullptr : &*found;
}

Light* Device::light_named(std::string_view identifier) {
  if (identifier.substr(0, 3) != "led") return nullptr;
  return light_at_node(identifier.substr(3));
}

void Device::set_day(bool day) {
  day_ = day;
  for (Light& light : lights_) {
    if (light.state.automatic_intensity) {
      light.state.intensity = automatic_intensity_level(light);
    }
  }
}

bool Device::use_day_night(const Light& light) const {
  return light.state.sync_day_night && light.state.enable_sync_day_night;
}

bool Device::lit(const Light& light) const {
  const LightState& state = light.state;
  return card_fitted_ && power_sufficient_ && state.enabled && state.on &&
         !(use_day_night(light) && day_) && state.intensity > 0;
}

// The simulated light sensor: darkest level by day, brightest at night.
int Device::automatic_intensity_level(const Light& light) const {
  return day_ ? light.spec.intensity.lower : light.spec.intensity.upper;
}

std::string Device::inventory() const {
  std::vector<GroupFields> groups;
  if (card_fitted_) {
    for (const Light& light : lights_) {
      groups.push_back(GroupFields{light.spec.type, light.spec.number, light.spec.leds,
                                   light.state.enabled, light.state.sync_day_night, lit(light),
                                   light.state.automatic_intensity, light.state.automatic_angle});
    }
  }
  return inventory_text(groups);
}

// ---- Controller ------------------------------------------------------------

Refusal Device::check_reachable(const Light& light) const {
  if (!card_fitted_) return controller_fault(controller_code::no_card, "No light card fitted");
  if (!power_sufficient_) {
    return controller_fault(controller_code::power_class,
                            "Power class too low to drive " + light.name());
  }
  return std::nullopt;
}

Refusal Device::check_zoom(const Light& light) const {
  if (light.spec.angle) return std::nullopt;
  return controller_fault(controller_code::not_supported,
                          light.name() + " has no angle of illumination control");
}

Refusal Device::parse_type(std::string_view text, IntensityType& type) {
  if (text == "manual") {
    type = IntensityType::manual;
  } else if (text == "automatic") {
    type = IntensityType::automatic;
  } else {
    return controller_fault(controller_code::intensity_type,
                            "Unknown intensity type " + quoted(text));
  }
  return std::nullopt;
}

Refusal Device::set_manual_on(Light& light, bool on) {
  light.state.on = on;
  return std::nullopt;
}

Refusal Device::set_intensity(Light& light, int intensity) {
  if (auto refusal = check_intensity(light, intensity)) return refusal;
  light.state.intensity = intensity;
  return std::nullopt;
}

Refusal Device::set_enabled(Light& light, bool enabled) {
  light.state.enabled = enabled;
  return std::nullopt;
}

Refusal Device::set_enable_sync_day_night(Light& light, bool enable) {
  light.state.enable_sync_day_night = enable;
  return std::nullopt;
}

Refusal Device::set_led_intensity(Light& light, int led, int intensity, std::string_view type) {
  IntensityType which{};
  if (auto refusal = parse_type(type, which)) return refusal;
  if (auto refusal = check_led_index(light, led)) return refusal;
  if (auto refusal = check_intensity(light, intensity)) return refusal;
  leds_of(light.state, which)[static_cast<std::size_t>(led)] = intensity;
  return std::nullopt;
}

Refusal Device::led_intensity(const Light& light, int led, std::string_view type,
                              int& intensity) const {
  IntensityType which{};
  if (auto refusal = parse_type(type, which)) return refusal;
  if (auto refusal = check_led_index(light, led)) return refusal;
  intensity = leds_of(light.state, which)[static_cast<std::size_t>(led)];
  return std::nullopt;
}

Refusal Device::set_led_intensities(Light& light, std::span<const std::int32_t> intensities,
                                    std::string_view type) {
  IntensityType which{};
  if (auto refusal = parse_type(type, which)) return refusal;
  if (intensities.size() != static_cast<std::size_t>(light.spec.leds)) {
    return controller_fault(controller_code::intensity,
                            std::to_string(intensities.size()) + " intensities for the " +
                                std::to_string(light.spec.leds) + " LEDs of " + light.name());
  }
  for (int intensity : intensities) {
    if (auto refusal = check_intensity(light, intensity)) return refusal;
  }
  leds_of(light.state, which).assign(intensities.begin(), intensities.end());
  return std::nullopt;
}

Refusal Device::led_intensities(const Light& light, std::string_view type,
                                std::vector<int>& intensities) const {
  IntensityType which{};
  if (auto refusal = parse_type(type, which)) return refusal;
  intensities = leds_of(light.state, which);
  return std::nullopt;
}

Refusal Device::set_automatic_intensity(Light& light, bool automatic) {
  light.state.automatic_intensity = automatic;
  light.state.intensity =
      automatic ? automatic_intensity_level(light) : light.state.manual_intensity;
  return std::nullopt;
}

Refusal Device::change_angle(Light& light, int angle) {
  if (auto refusal = check_zoom(light)) return refusal;
  if (!light.spec.angle->contains(angle)) {
    return controller_fault(controller_code::angle, "Angle " + std::to_string(angle) + " outside " +
                                                        range_text(*light.spec.angle) + " of " +
                                                        light.name());
  }
  light.state.current_angle = angle;
  return std::nullopt;
}

Refusal Device::set_power(Light& light, double power) {
  if (!(power >= 0.0 && power <= 1.0)) {
    return controller_fault(controller_code::intensity, "Power intensity " + std::to_string(power) +
                                                            " outside 0..1 of " + light.name());
  }
  light.state.power = power;
  return std::nullopt;
}

// ---- Logic service ---------------------------------------------------------

Refusal Device::logic_light(std::string_view identifier, Light*& light) {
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

Refusal Device::logic_zoom(const Light& light) const {
  if (light.spec.angle) return std::nullopt;
  return logic_fault(logic_code::not_supported,
                     light.name() + " has no angle of illumination control");
}

Refusal Device::activate(std::string_view identifier, bool activate) {
  Light* light = nullptr;
  if (auto refusal = logic_light(identifier, light)) return refusal;
  light->state.on = activate;
  return std::nullopt;
}

Refusal Device::set_manual_intensity(std::string_view identifier, int intensity) {
  Light* light = nullptr;
  if (auto refusal = logic_light(identifier, light)) return refusal;
  if (!light->spec.intensity.contains(intensity)) {
    return logic_fault(logic_code::intensity, "Intensity " + std::to_string(intensity) +
                                                  " outside " + range_text(light->spec.intensity) +
                                                  " of " + light->name());
  }
  light->state.manual_intensity = intensity;
  if (!light->state.automatic_intensity) light->state.intensity = intensity;
  return std::nullopt;
}

Refusal Device::set_automatic_angle_mode(std::string_view identifier, bool automatic) {
  Light* light = nullptr;
  if (auto refusal = logic_light(identifier, light)) return refusal;
  if (auto refusal = logic_zoom(*light)) return refusal;
  light->state.automatic_angle = automatic;
  // The automatic mode opens the beam fully.
  light->state.current_angle = automatic ? light->spec.angle->upper : light->state.manual_angle;
  return std::nullopt;
}

Refusal Device::set_manual_angle(std::string_view identifier, int angle) {
  Light* light = nullptr;
  if (auto refusal = logic_light(identifier, light)) return refusal;
  if (auto refusal = logic_zoom(*light)) return refusal;
  if (!light->spec.angle->contains(angle)) {
    return logic_fault(logic_code::angle, "Angle " + std::to_string(angle) + " outside " +
                                              range_text(*light->spec.angle) + " of " +
                                              light->name());
  }
  light->state.manual_angle = angle;
  if (!light->state.automatic_angle) light->state.current_angle = angle;
  return std::nullopt;
}

Refusal Device::set_sync_day_night(std::string_view identifier, bool synchronize) {
  Light* light = nullptr;
  if (auto refusal = logic_light(identifier, light)) return refusal;
  light->state.sync_day_night = synchronize;
  return std::nullopt;
}

}  // namespace tarsel::sim
