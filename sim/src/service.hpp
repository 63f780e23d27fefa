// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Puts a simulated_device on a D-Bus connection: the controller's root object
// and one object per light, the logic service's object, the simulator's
// control interface, and the two bus names.
#pragma once

#include "handles.hpp"
#include "model.hpp"

#include <gio/gio.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarsel::sim {

inline constexpr const char* controller_name = "com.nofa.Corvane";
inline constexpr const char* logic_name = "com.nofa.Tarsel";
inline constexpr const char* root_path = "/com/nofa/Corvane";
inline constexpr const char* lights_path = "/com/nofa/Corvane/led";
inline constexpr const char* logic_path = "/com/nofa/Tarsel";
inline constexpr const char* common_interface = "com.nofa.Corvane.Common";
inline constexpr const char* zoom_interface = "com.nofa.Corvane.Zoom";
inline constexpr const char* power_interface = "com.nofa.Corvane.Power";
inline constexpr const char* simulator_interface = "com.nofa.Corvane.Simulator";
inline constexpr const char* logic_interface = "com.nofa.Tarsel";

// The call log keeps the most recent calls only, each in a bounded form, so
// that TakeCallLog's reply stays far below a bus's message limit (32 MiB by
// default): at most about 1.8 MB.
inline constexpr std::size_t call_log_capacity = 1000;
inline constexpr std::size_t max_logged_path = 256;
inline constexpr std::size_t max_logged_arguments = 1024;  // bytes of text
// Arguments larger than this on the wire are not printed at all, only named
// by type and size: printing them would take long and come out too long.
inline constexpr std::size_t max_printed_arguments_size = 1024;

struct call_record {
  std::string path;
  std::string interface;
  std::string member;
  std::string arguments;  // GVariant text of the argument tuple
};

class device_service {
 public:
  struct event_handlers {
    std::function<void()> ready;                        // both names owned
    std::function<void(const std::string&)> name_lost;  // a name could not be had, or went
  };

  device_service(GDBusConnection* connection, simulated_device& device, bool verbose,
                 event_handlers events);
  ~device_service();
  device_service(const device_service&) = delete;
  device_service& operator=(const device_service&) = delete;

  // Registers every object, then asks for the two names; the event handlers tell the rest.
  bool start(GError** error);

  const simulated_device& device() const { return device_; }
  GDBusInterfaceInfo** light_interfaces() const { return light_info_->interfaces; }

  // Entry points of the GDBus vtables.
  void method_call(const char* path, const char* interface, const char* member,
                   GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* get_property(const char* path, const char* interface, const char* property,
                         GError** error);
  bool set_property(const char* path, const char* interface, const char* property, GVariant* value,
                    GError** error);
  void name_acquired(const char* name);
  void name_lost(const char* name);

 private:
  struct call_reply {
    variant_ptr value;  // the reply tuple or property value; none for ()
    refusal fault;
  };
  struct pending_failure {
    std::string domain;  // empty: the called service's own domain
    int code = 0;
  };
  struct property_value {
    std::string path;
    std::string interface;
    std::string name;
    variant_ptr value;
  };

  call_reply light_call(simulated_light* light, const std::string& interface,
                        const std::string& member, GVariant* parameters);
  call_reply light_property(simulated_light* light, const std::string& interface,
                            const std::string& property);
  call_reply root_call(const std::string& member);
  call_reply root_property(const std::string& property);
  call_reply logic_call(const std::string& member, GVariant* parameters);
  call_reply simulator_call(const std::string& member, GVariant* parameters);

  simulated_light* light_of_path(const char* path);
  refusal take_failure(const std::string& interface, const std::string& member, const char* domain);
  void record(const char* path, const char* interface, const char* member, GVariant* arguments);
  void trace(const char* path, const char* interface, const char* member, GVariant* arguments,
             const call_reply& reply) const;
  std::vector<property_value> property_values();
  void emit_property_changes();

  GDBusConnection* connection_;
  simulated_device& device_;
  bool verbose_;
  event_handlers events_;
  node_info_ptr root_info_;
  node_info_ptr simulator_info_;
  node_info_ptr light_info_;
  node_info_ptr logic_info_;
  std::vector<guint> registrations_;
  guint subtree_ = 0;
  std::vector<guint> name_owners_;
  int names_acquired_ = 0;
  std::map<std::string, pending_failure> pending_failures_;
  std::deque<call_record> call_log_;
  std::vector<property_value> last_properties_;
};

}  // namespace tarsel::sim
