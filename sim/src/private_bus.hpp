// A dbus-daemon of our own: a unix socket in a fresh folder under $TMPDIR
// (under /tmp when $TMPDIR is too long for a socket's path), a policy that
// allows everything, gone again when the handle goes.
#pragma once

#include "handles.hpp"

#include <memory>
#include <string>

namespace tarsel::sim {

class PrivateBus {
 public:
  // nullptr, with the reason in error, when the daemon does not come up in
  // time (start_timeout_ms). With a stop_fd, start gives up (G_IO_ERROR_CANCELLED)
  // as soon as that descriptor becomes readable.
  static std::unique_ptr<PrivateBus> start(GError** error, int stop_fd = -1);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

  static constexpr int start_timeout_ms = 20000;

 private:
  PrivateBus() = default;
  bool make_folder(GError** error);
  bool launch(int stop_fd, GError** error);
  bool read_address(int output, int stop_fd, GError** error);

  std::string folder_;
  std::string address_;
  subprocess_ptr daemon_;
};

}  // namespace tarsel::sim
