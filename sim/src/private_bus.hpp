// A dbus-daemon of our own: a unix socket in a fresh temporary folder, a
// policy that allows everything, gone again when the handle goes.
#pragma once

#include "handles.hpp"

#include <memory>
#include <string>

namespace tarsel::sim {

class PrivateBus {
 public:
  // nullptr, with the reason in error, when the daemon does not come up.
  static std::unique_ptr<PrivateBus> start(GError** error);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  PrivateBus() = default;
  bool launch(GError** error);

  std::string folder_;
  std::string address_;
  subprocess_ptr daemon_;
};

}  // namespace tarsel::sim
