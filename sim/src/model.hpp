// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated device's state and the rules by which the calls of the two
// services read and change it. Knows nothing of D-Bus.
#pragma once

#include "device.hpp"
#include "inventory.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::sim {

inline constexpr const char* controller_domain = "corvane-error-quark";
inline constexpr const char* logic_domain = "tarsel-logic-error-quark";

// Codes of the controller's domain, which the library converts to its own.
namespace controller_code {
inline constexpr int failure = 1;
inline constexpr int intensity = 2;
inline constexpr int angle = 3;
inline constexpr int unknown_light = 4;
inline constexpr int not_supported = 5;
inline constexpr int no_card = 6;
inline constexpr int power_class = 7;
inline constexpr int intensity_type = 8;
}  // namespace controller_code

// Codes of the logic service's domain; the library hands them on unchanged.
namespace logic_code {
inline constexpr int unknown_light = 1;
inline constexpr int intensity = 2;
inline constexpr int angle = 3;
inline constexpr int not_supported = 4;
inline constexpr int no_card = 5;
inline constexpr int power_class = 6;
}  // namespace logic_code

// At most max_bytes of text, cut where no UTF-8 sequence is split, with "..."
// where something was cut: what the simulator repeats of a caller's text.
std::string excerpt(std::string_view text, std::size_t max_bytes);

struct error_reply {
  std::string domain;
  int code = 0;
  std::string message;
};
using refusal = std::optional<error_reply>;

enum class intensity_type { manual, automatic };

struct light_state {
  bool enabled = true;
  bool on = false;  // SetManualOn and ActivateLight switch it
  int intensity = 0;
  int manual_intensity = 0;
  bool automatic_intensity = false;
  bool sync_day_night = false;
  bool enable_sync_day_night = true;
  std::vector<int> manual_leds;
  std::vector<int> automatic_leds;
  int current_angle = 0;
  int manual_angle = 0;
  bool automatic_angle = false;
  double power = 1.0;
};

struct simulated_light {
  light_spec spec;
  light_state state;
  std::string name() const { return "led" + std::to_string(spec.number); }
};

class simulated_device {
 public:
  explicit simulated_device(device_spec spec);

  // Back to the state the device description gives.
  void reset();

  const device_spec& spec() const { return spec_; }
  std::vector<simulated_light>& lights() { return lights_; }
  const std::vector<simulated_light>& lights() const { return lights_; }

  // The light of an object path's last element ("3"), or of a logic-service
  // identifier ("led3"); nullptr for any other text, "007" and "led007" too.
  simulated_light* light_at_node(std::string_view node);
  simulated_light* light_named(std::string_view identifier);

  bool day() const { return day_; }
  bool ir_cut_filter() const { return spec_.ir_cut_filter; }
  bool card_fitted() const { return card_fitted_; }
  bool power_sufficient() const { return power_sufficient_; }
  void set_day(bool day);
  void set_card_fitted(bool fitted) { card_fitted_ = fitted; }
  void set_power_sufficient(bool sufficient) { power_sufficient_ = sufficient; }

  bool use_day_night(const simulated_light& light) const;
  bool lit(const simulated_light& light) const;
  int automatic_intensity_level(const simulated_light& light) const;

  std::string inventory() const;

  // ---- Controller: each returns the refusal, or nothing on success. ----
  refusal check_reachable(const simulated_light& light) const;  // card, then power
  refusal check_zoom(const simulated_light& light) const;
  refusal set_manual_on(simulated_light& light, bool on);
  refusal set_intensity(simulated_light& light, int intensity);
  refusal set_enabled(simulated_light& light, bool enabled);
  refusal set_enable_sync_day_night(simulated_light& light, bool enable);
  refusal set_led_intensity(simulated_light& light, int led, int intensity, std::string_view type);
  refusal led_intensity(const simulated_light& light, int led, std::string_view type,
                        int& intensity) const;
  // Checks the length before it copies anything.
  refusal set_led_intensities(simulated_light& light, std::span<const std::int32_t> intensities,
                              std::string_view type);
  refusal led_intensities(const simulated_light& light, std::string_view type,
                          std::vector<int>& intensities) const;
  refusal set_automatic_intensity(simulated_light& light, bool automatic);
  refusal change_angle(simulated_light& light, int angle);
  refusal set_power(simulated_light& light, double power);

  // ---- Logic service ----
  refusal activate(std::string_view identifier, bool activate);
  refusal set_manual_intensity(std::string_view identifier, int intensity);
  refusal set_automatic_angle_mode(std::string_view identifier, bool automatic);
  refusal set_manual_angle(std::string_view identifier, int angle);
  refusal set_sync_day_night(std::string_view identifier, bool synchronize);

 private:
  refusal logic_light(std::string_view identifier, simulated_light*& light);
  refusal logic_zoom(const simulated_light& light) const;
  static refusal parse_type(std::string_view text, intensity_type& type);

  device_spec spec_;
  std::vector<simulated_light> lights_;
  bool day_ = true;
  bool card_fitted_ = true;
  bool power_sufficient_ = true;
};

}  // namespace tarsel::sim
