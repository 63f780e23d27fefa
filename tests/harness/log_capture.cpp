#include "harness/log_capture.hpp"

#include <bit>

namespace tarsel::test {
namespace {

// GLogLevelFlags names no user level, so the value is carried over bit by bit.
constexpr GLogLevelFlags diagnostic_level =
    std::bit_cast<GLogLevelFlags>(1 << G_LOG_LEVEL_USER_SHIFT);

}  // namespace

log_capture::log_capture()
    : handler_id_{g_log_set_handler(nullptr, diagnostic_level, collect, this)} {}

log_capture::~log_capture() {
  g_log_remove_handler(nullptr, handler_id_);
}

std::vector<std::string> log_capture::lines() const {
  std::lock_guard lock{mutex_};
  return lines_;
}

void log_capture::collect(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
  auto* capture = static_cast<log_capture*>(self);
  std::lock_guard lock{capture->mutex_};
  capture->lines_.emplace_back(message != nullptr ? message : "");
}

}  // namespace tarsel::test
