// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "instant_service.hpp"

#include "inventory_text.hpp"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tarsel::bench {
namespace {

// The order of the interfaces counts: register_objects takes interfaces[0] as Common and
// interfaces[1] as Zoom. GDBus checks incoming calls against this data, so a member has to be
// declared here before a handler can see it.
constexpr const char* light_xml = R"(<node>
  <interface name="com.nofa.Corvane.Common">
    <method name="GetIntensity"><arg type="i" direction="out"/></method>
    <method name="SetIntensity"><arg type="i" direction="in"/></method>
    <method name="GetIndividualLEDIntensity">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="i" direction="out"/>
    </method>
    <property name="SyncDayNight" type="b" access="read"/>
    <property name="AutomaticIntensity" type="b" access="read"/>
    <property name="ManualSetIntensity" type="i" access="read"/>
    <property name="CardDetected" type="b" access="read"/>
  </interface>
  <interface name="com.nofa.Corvane.Zoom">
    <property name="ManualSetAngleOfIllumination" type="i" access="read"/>
    <property name="AutomaticAngleOfIllumination" type="b" access="read"/>
  </interface>
</node>)";

constexpr const char* root_xml = R"(<node>
  <interface name="com.nofa.Corvane.Common">
    <method name="GetNbrOfLEDs"><arg type="i" direction="out"/></method>
    <method name="GetAllLED"><arg type="s" direction="out"/></method>
  </interface>
</node>)";

constexpr const char* logic_xml = R"(<node>
  <interface name="com.nofa.Tarsel">
    <method name="SetManualIntensity">
      <arg type="s" direction="in"/><arg type="i" direction="in"/>
    </method>
  </interface>
</node>)";

constexpr const char* control_xml = R"(<node>
  <interface name="org.tarselbench.Control">
    <method name="Stats">
      <arg type="t" direction="out"/><arg type="t" direction="out"/><arg type="d" direction="out"/>
    </method>
  </interface>
</node>)";

// Also the value of the two integer properties, not just of the intensity methods.
constexpr int answered_intensity = 50;
// Has to agree with ten_group_inventory, whose loop writes one group for each index from '0' to
// '9'.
constexpr int answered_number_of_lights = 10;

// The returned node owns its interface descriptions; register_objects borrows them from the node
// members, so those are filled first, in the constructor's initialiser list.
internal::node_info_ptr parse_node(const char* xml) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
  if (node == nullptr) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"bad introspection data: "} + owned->message);
  }
  return internal::node_info_ptr{node};
}

// RUSAGE_THREAD covers the calling thread alone, so the figure means dispatch time only when a
// handler asks for it. User and system time are added: 1 s 250,000 us and 0 s 500,000 us give
// 1.75.
double thread_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](timeval time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The member's reply; nullptr for an empty one.
GVariant* answer(const instant_service& service, const char* member) {
  // g_variant_new returns a floating reference, which the method invocation takes over in
  // on_method_call; nothing here has to free it.
  if (std::strcmp(member, "GetIntensity") == 0) return g_variant_new("(i)", answered_intensity);
  if (std::strcmp(member, "GetIndividualLEDIntensity") == 0)
    return g_variant_new("(i)", answered_intensity);
  if (std::strcmp(member, "GetNbrOfLEDs") == 0)
    return g_variant_new("(i)", answered_number_of_lights);
  if (std::strcmp(member, "GetAllLED") == 0)
    return g_variant_new("(s)", service.inventory().c_str());
  if (std::strcmp(member, "Stats") == 0) {
    const service_stats stats = service.stats();
    // The format must match the three out arguments of Stats in control_xml. The casts matter
    // because variadic arguments are read by the format's widths, with no conversion.
    return g_variant_new("(ttd)", static_cast<guint64>(stats.requests),
                         static_cast<guint64>(stats.newest_connection), stats.dispatch_cpu_seconds);
  }
  // SetIntensity and SetManualIntensity end here: they declare no out argument, so an empty reply
  // fits. A new member with an out argument needs a branch above, as GDBus checks the reply
  // against the declared types.
  return nullptr;
}

void on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                    const gchar* member, GVariant*, GDBusMethodInvocation* invocation,
                    gpointer user_data) {
  auto* service = static_cast<instant_service*>(user_data);
  // Counted before the answer is built, so a Stats reply includes its own request: the first
  // request ever, if it is Stats, reports 1.
  service->count_request(sender);
  // Uses up the invocation, so each call gets exactly one reply.
  g_dbus_method_invocation_return_value(invocation, answer(*service, member));
}

// GDBus also serves GetAll through this handler, once per readable property: one GetAll on the
// light's Common interface adds four to the request count.
GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                          const gchar* property, GError**, gpointer user_data) {
  static_cast<instant_service*>(user_data)->count_request(sender);
  if (std::strcmp(property, "ManualSetIntensity") == 0 ||
      std::strcmp(property, "ManualSetAngleOfIllumination") == 0)
    return g_variant_new_int32(answered_intensity);
  // CardDetected reads true; the other boolean properties, such as SyncDayNight, read false.
  return g_variant_new_boolean(std::strcmp(property, "CardDetected") == 0);
}

// One table serves every registered object, and the handlers tell members apart by name alone,
// ignoring path and interface. A name used on two interfaces would get the same answer on both.
// There is no setter, as the declared properties are read-only.
constexpr GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};

// Takes the digits after the last dot: ":1.42" gives 42. A null sender or a name without a dot
// gives 0, which can't raise the maximum kept by count_request.
std::uint64_t connection_number(const char* sender) {
  const char* dot = sender != nullptr ? std::strrchr(sender, '.') : nullptr;
  return dot != nullptr ? std::strtoull(dot + 1, nullptr, 10) : 0;
}

}  // namespace

// The loop is tied to the context that is the thread's default now, the same one the registrations
// below use. A null default stands for GLib's global context.
instant_service::instant_service(const std::string& address)
    : loop_{g_main_loop_new(g_main_context_get_thread_default(), FALSE)},
      light_node_{parse_node(light_xml)},
      root_node_{parse_node(root_xml)},
      logic_node_{parse_node(logic_xml)},
      control_node_{parse_node(control_xml)},
      inventory_{ten_group_inventory()} {
  GError* error = nullptr;
  // Opens a connection of its own instead of the process's shared one. The message-bus flag makes
  // GDBus say Hello to the daemon, which gives the connection its unique name; RequestName needs
  // that.
  connection_.reset(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!connection_) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"service cannot connect: "} + owned->message);
  }
  // Objects come before names, so that a caller who finds a name owned also finds the objects
  // behind it. The control name comes last: once it is there, the other two are owned as well.
  register_objects();
  own_name("com.nofa.Corvane");
  own_name("com.nofa.Tarsel");
  own_name(control_bus_name);
}

// The registrations carry this object's address as user data, so they are removed before it goes.
// Closing the connection then makes the daemon give up the names.
instant_service::~instant_service() {
  for (unsigned id : registrations_) g_dbus_connection_unregister_object(connection_.get(), id);
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

void instant_service::register_objects() {
  struct object {
    const char* path;
    GDBusInterfaceInfo* interface;
  };
  // A registration covers one interface, so the light's path appears twice, once for Common and
  // once for Zoom.
  const object objects[] = {
      {"/com/nofa/Corvane/led/0", light_node_->interfaces[0]},
      {"/com/nofa/Corvane/led/0", light_node_->interfaces[1]},
      {"/com/nofa/Corvane", root_node_->interfaces[0]},
      {"/com/nofa/Tarsel", logic_node_->interfaces[0]},
      {control_path, control_node_->interfaces[0]},
  };
  for (const object& each : objects) {
    GError* error = nullptr;
    // Passes this as the handlers' user data, so the object must stay at its address while
    // registered. An id of 0 means failure and is not kept.
    const unsigned id = g_dbus_connection_register_object(
        connection_.get(), each.path, each.interface, &vtable, this, nullptr, &error);
    if (id == 0) {
      internal::error_ptr owned{error};
      throw std::runtime_error(std::string{"cannot register "} + each.path + ": " + owned->message);
    }
    registrations_.push_back(id);
  }
}

void instant_service::own_name(const char* name) {
  // With this flag the daemon refuses a name that has an owner instead of queueing the request, so
  // the outcome is known at once.
  constexpr guint32 do_not_queue = 4;
  constexpr guint32 primary_owner = 1;
  GError* error = nullptr;
  internal::variant_ptr reply{g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, do_not_queue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)};
  if (!reply) {
    internal::error_ptr owned{error};
    throw std::runtime_error(std::string{"cannot own "} + name + ": " + owned->message);
  }
  guint32 result = 0;
  g_variant_get(reply.get(), "(u)", &result);
  // Only reply 1 passes. A name held by another connection gives 3, and asking again for one this
  // connection already owns gives 4; both throw.
  if (result != primary_owner) throw std::runtime_error(std::string{name} + " is taken");
}

void instant_service::run() {
  g_main_loop_run(loop_.get());
}

// Through the loop's own context, so that a quit sent before the loop runs
// is not lost.
void instant_service::quit() {
  // The callback gets the bare loop pointer and takes no reference, so this object must outlive a
  // quit that is still pending.
  g_main_context_invoke(
      g_main_loop_get_context(loop_.get()),
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        // Runs once; a source that stayed attached would quit the loop again on a later run.
        return G_SOURCE_REMOVE;
      },
      loop_.get());
}

// Changes plain integers without a lock, which holds only while the handlers share one thread. The
// newest number is a maximum: senders 12 and then 9 leave 12.
void instant_service::count_request(const char* sender) {
  ++requests_;
  const std::uint64_t number = connection_number(sender);
  if (number > newest_connection_) newest_connection_ = number;
}

service_stats instant_service::stats() const {
  return {requests_, newest_connection_, thread_cpu_seconds()};
}

}  // namespace tarsel::bench
