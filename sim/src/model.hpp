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

struct Fault {
  std::string domain;
  int code = 0;
  std::string message;
};
using Refusal = std::optional<Fault>;

enum class IntensityType { manual, automatic };

struct LightState {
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

struct Light {
  LightSpec spec;
  LightState state;
  std::string name() const { return "led" + std::to_string(spec.number); }
};

class Device {
 public:
  explicit Device(DeviceSpec spec);

  // Back to the state the device description gives.
  void reset();

  const DeviceSpec& spec() const { return spec_; }
  std::vector<Light>& lights() { return lights_; }
  const std::vector<Light>& lights() const { return lights_; }

  // The light of an object path's last element ("3"), or of a logic-service
  // identifier ("led3"); nullptr for any other text, "007" and "led007" too.
  Light* light_at_node(std::string_view node);
  Light* light_named(std::string_view identifier);

  bool day() const { return day_; }
  bool ir_cut_filter() const { return spec_.ir_cut_filter; }
  bool card_fitted() const { return card_fitted_; }
  bool power_sufficient() const { return power_sufficient_; }
  void set_day(bool day);
  void set_card_fitted(bool fitted) { card_fitted_ = fitted; }
  void set_power_sufficient(bool sufficient) { power_sufficient_ = sufficient; }

  bool use_day_night(const Light& light) const;
  bool lit(const Light& light) const;
  int automatic_intensity_level(const Light& light) const;

  std::string inventory() const;

  // ---- Controller: each returns the refusal, or nothing on success. ----
  Refusal check_reachable(const Light& light) const;  // card, then power
  Refusal check_zoom(const Light& light) const;
  Refusal set_manual_on(Light& light, bool on);
  Refusal set_intensity(Light& light, int intensity);
  Refusal set_enabled(Light& light, bool enabled);
  Refusal set_enable_sync_day_night(Light& light, bool enable);
  Refusal set_led_intensity(Light& light, int led, int intensity, std::string_view type);
  Refusal led_intensity(const Light& light, int led, std::string_view type, int& intensity) const;
  // Checks the length before it copies anything.
  Refusal set_led_intensities(Light& light, std::span<const std::int32_t> intensities,
                              std::string_view type);
  Refusal led_intensities(const Light& light, std::string_view type,
                          std::vector<int>& intensities) const;
  Refusal set_automatic_intensity(Light& light, bool automatic);
  Refusal change_angle(Light& light, int angle);
  Refusal set_power(Light& light, double power);

  // ---- Logic service ----
  Refusal activate(std::string_view identifier, bool activate);
  Refusal set_manual_intensity(std::string_view identifier, int intensity);
  Refusal set_automatic_angle_mode(std::string_view identifier, bool automatic);
  Refusal set_manual_angle(std::string_view identifier, int angle);
  Refusal set_sync_day_night(std::string_view identifier, bool synchronize);

 private:
  Refusal logic_light(std::string_view identifier, Light*& light);
  Refusal logic_zoom(const Light& light) const;
  static Refusal parse_type(std::string_view text, IntensityType& type);

  DeviceSpec spec_;
  std::vector<Light> lights_;
  bool day_ = true;
  bool card_fitted_ = true;
  bool power_sufficient_ = true;
};

}  // namespace tarsel::sim
