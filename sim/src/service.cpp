// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "service.hpp"

#include "introspection/corvane_light.hpp"
#include "introspection/corvane_root.hpp"
#include "introspection/corvane_simulator.hpp"
#include "introspection/tarsel_logic.hpp"

#include <cstring>
#include <span>
#include <string_view>
#include <utility>

namespace tarsel::sim {

namespace {

// Answers D-Bus method calls and property reads and writes by running them against a
// simulated_device. GDBus enters through the free functions below, which pass on to the
// device_service given as user data; it picks a handler by object path, and the handler fills a
// call_reply with a value or a fault. Failures queued through the simulator interface are taken
// before the device is asked. After a method call or property write, the properties are compared
// with the last snapshot and differences go out as PropertiesChanged. start must come first: it
// registers the objects and takes the first snapshot.
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";

// ---- GDBus vtables, forwarding to the device_service -----------------------

void on_method_call(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                    const gchar* member, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer service) {
  static_cast<device_service*>(service)->method_call(path, interface, member, parameters,
                                                     invocation);
}

// The returned reference passes to GDBus, which is why get_property adds one with g_variant_ref
// instead of handing out the pointer its call_reply still owns.
GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                          const gchar* property, GError** error, gpointer service) {
  return static_cast<device_service*>(service)->get_property(path, interface, property, error);
}

gboolean on_set_property(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                         const gchar* property, GVariant* value, GError** error, gpointer service) {
  return static_cast<device_service*>(service)->set_property(path, interface, property, value,
                                                             error);
}

// The fixed objects and the lights share these handlers, which tell them apart by path. The last
// braces zero the padding GDBus reserves.
const GDBusInterfaceVTable object_vtable = {on_method_call, on_get_property, on_set_property, {}};

// The lights live in a subtree so that a call on a light the device lacks can
// be refused as an unknown light instead of an unknown object.
gchar** enumerate_lights(GDBusConnection*, const gchar*, const gchar*, gpointer service) {
  const auto& lights = static_cast<device_service*>(service)->device().lights();
  // The extra zeroed slot is the NULL that ends the list: lights numbered 1 and 2 give "1", "2",
  // NULL. GDBus frees the array and its strings, so each name must be a g_strdup copy.
  auto** nodes = g_new0(gchar*, lights.size() + 1);
  for (std::size_t index = 0; index < lights.size(); ++index) {
    nodes[index] = g_strdup(std::to_string(lights[index].spec.number).c_str());
  }
  return nodes;
}

// Offers the same interfaces on any node, whether or not the device has that light or the light
// can zoom. The refusal is left to light_call and light_property, so that the caller gets the
// device's own error.
GDBusInterfaceInfo** introspect_light(GDBusConnection*, const gchar*, const gchar*,
                                      const gchar* node, gpointer service) {
  // A null node is the root of the subtree, lights_path itself, which is no light and so has no
  // interfaces.
  if (node == nullptr) return nullptr;
  GDBusInterfaceInfo** interfaces = static_cast<device_service*>(service)->light_interfaces();
  std::size_t count = 0;
  while (interfaces[count] != nullptr) ++count;
  // GDBus drops one reference per entry and frees the array, so each entry needs a reference of
  // its own; without it the infos held by light_info_ would be freed under the service.
  auto** copies = g_new0(GDBusInterfaceInfo*, count + 1);
  for (std::size_t index = 0; index < count; ++index) {
    copies[index] = g_dbus_interface_info_ref(interfaces[index]);
  }
  return copies;
}

// The user data stays the service and not a light: the handlers look the light up from the path on
// each call, so an unknown node needs no check here.
const GDBusInterfaceVTable* dispatch_light(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar*, gpointer* out_user_data,
                                           gpointer service) {
  *out_user_data = service;
  return &object_vtable;
}

const GDBusSubtreeVTable subtree_vtable = {enumerate_lights, introspect_light, dispatch_light, {}};

void on_name_acquired(GDBusConnection*, const gchar* name, gpointer service) {
  static_cast<device_service*>(service)->name_acquired(name);
}
void on_name_lost(GDBusConnection*, const gchar* name, gpointer service) {
  static_cast<device_service*>(service)->name_lost(name);
}

// ---- Replies -----------------------------------------------------------------

variant_ptr sunk(GVariant* value) {
  // A freshly built GVariant is floating, and the first taker would consume its only reference.
  // Sinking makes it an ordinary reference that variant_ptr can drop exactly once.
  return variant_ptr{g_variant_ref_sink(value)};
}

// Wraps a single range as a list of one, as the reply type asks: 0 to 100 becomes ([(0, 100)],).
variant_ptr range_reply(const value_range& range) {
  GVariantBuilder ranges;
  g_variant_builder_init(&ranges, G_VARIANT_TYPE("a(ii)"));
  g_variant_builder_add(&ranges, "(ii)", range.lower, range.upper);
  // g_variant_new consumes the builder, so it needs no clearing afterwards.
  return sunk(g_variant_new("(a(ii))", &ranges));
}

variant_ptr int_array_reply(const std::vector<int>& values) {
  GVariant* array =
      g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(), sizeof(gint32));
  // The tuple takes over the floating array, so sinking the tuple alone settles the ownership of
  // both.
  return sunk(g_variant_new_tuple(&array, 1));
}

// A view of an "ai" argument; valid while the array lives.
std::span<const gint32> int_array_view(GVariant* array) {
  // GVariant counts elements here, not bytes: 12 bytes of data give 3. An empty array yields a
  // null pointer with count 0, which is still a valid empty span.
  gsize count = 0;
  const auto* values =
      static_cast<const gint32*>(g_variant_get_fixed_array(array, &count, sizeof(gint32)));
  return {values, count};
}

// Like the two readers below, this relies on the tuple holding the named type at index. GDBus
// checks a call's parameters against the introspection data before the handler runs, so the type
// is not tested again here.
bool flag_argument(GVariant* parameters, gsize index = 0) {
  gboolean flag = FALSE;
  g_variant_get_child(parameters, index, "b", &flag);
  return flag != FALSE;
}

int int_argument(GVariant* parameters, gsize index = 0) {
  gint32 value = 0;
  g_variant_get_child(parameters, index, "i", &value);
  return value;
}

std::string text_argument(GVariant* parameters, gsize index) {
  const char* text = nullptr;
  // "&s" only borrows the text from the tuple; the std::string returned is a copy and may outlive
  // parameters.
  g_variant_get_child(parameters, index, "&s", &text);
  return text;
}

// A path that names no light of the device.
error_reply no_such_light() {
  return error_reply{controller_domain, controller_code::unknown_light, "No such light"};
}

// Names the domain by its quark's text so that to_error gets the same quark back; GDBus then sends
// the standard D-Bus InvalidArgs error name and not an unmapped one.
error_reply invalid_args(std::string message) {
  return error_reply{g_quark_to_string(G_DBUS_ERROR), G_DBUS_ERROR_INVALID_ARGS,
                     std::move(message)};
}

// GDBus sends an error of a domain that has no D-Bus name of its own as
// org.gtk.GDBus.UnmappedGError.Quark._<domain>.Code<code>, every byte of the
// domain but a letter or digit written as _XX. A name above the bus's limit
// cannot be sent at all: the call would get no reply.
bool error_name_fits(std::string_view domain, int code) {
  constexpr std::size_t max_name_length = 255;
  constexpr std::string_view prefix = "org.gtk.GDBus.UnmappedGError.Quark._";
  constexpr std::string_view code_element = ".Code";
  std::size_t length = prefix.size() + code_element.size() + std::to_string(code).size();
  // For domain "my-error" and code 7 the fixed parts take 36 + 5, the code 1, the seven letters 7
  // and the hyphen 3: 52 in all. With a one-digit code, 213 characters are left for the encoded
  // domain.
  for (const char c : domain) length += g_ascii_isalnum(c) ? 1 : 3;
  return length <= max_name_length;
}

// Arguments as GVariant text, in a form whose size does not depend on theirs.
std::string bounded_arguments(GVariant* arguments) {
  // This is the serialized size, known without printing, so an oversized argument costs no
  // formatting. Exactly 1024 bytes are still printed; 5000 bytes of type (s) become "<(s) of 5000
  // bytes, not shown>".
  const gsize size = g_variant_get_size(arguments);
  if (size > max_printed_arguments_size) {
    return "<" + std::string{g_variant_get_type_string(arguments)} + " of " + std::to_string(size) +
           " bytes, not shown>";
  }
  const text_ptr text{g_variant_print(arguments, FALSE)};
  // The text can be much longer than the data, since a one-byte boolean prints as "true" or
  // "false", so it needs a limit of its own.
  return excerpt(text.get(), max_logged_arguments);
}

// The quark is made from the domain text at run time, which lets an injected failure carry a
// domain this program never registered.
error_ptr to_error(const error_reply& fault) {
  return error_ptr{g_error_new_literal(g_quark_from_string(fault.domain.c_str()), fault.code,
                                       fault.message.c_str())};
}

}  // namespace

// The connection and the device are borrowed, without a reference taken, so both must outlive the
// service; the destructor still uses the connection.
device_service::device_service(GDBusConnection* connection, simulated_device& device, bool verbose,
                               event_handlers events)
    : connection_{connection}, device_{device}, verbose_{verbose}, events_{std::move(events)} {}

// GDBus holds a bare pointer to this object as user data, so the names and registrations must go
// before the members do. It also cleans up after a start that failed halfway: the vectors hold
// only what was obtained, and a zero subtree_ means none was registered.
device_service::~device_service() {
  for (guint owner : name_owners_) g_bus_unown_name(owner);
  for (guint registration : registrations_) {
    g_dbus_connection_unregister_object(connection_, registration);
  }
  if (subtree_ != 0) g_dbus_connection_unregister_subtree(connection_, subtree_);
}

// On failure it returns false with error set and leaves what is already registered to the
// destructor. The order matters: parsed interface data first, then objects, then the snapshot, and
// the names last, so that a client that sees a name finds the objects behind it.
bool device_service::start(GError** error) {
  root_info_.reset(g_dbus_node_info_new_for_xml(corvane_root_xml, error));
  if (!root_info_) return false;
  simulator_info_.reset(g_dbus_node_info_new_for_xml(corvane_simulator_xml, error));
  if (!simulator_info_) return false;
  logic_info_.reset(g_dbus_node_info_new_for_xml(tarsel_logic_xml, error));
  if (!logic_info_) return false;
  light_info_.reset(g_dbus_node_info_new_for_xml(corvane_light_xml, error));
  if (!light_info_) return false;

  // The root path appears twice because an object is registered once per interface; the
  // controller's and the simulator's share that path.
  const std::pair<const char*, GDBusInterfaceInfo*> objects[] = {
      {root_path, root_info_->interfaces[0]},
      {root_path, simulator_info_->interfaces[0]},
      {logic_path, logic_info_->interfaces[0]}};
  for (const auto& [path, interface] : objects) {
    const guint registration = g_dbus_connection_register_object(
        connection_, path, interface, &object_vtable, this, nullptr, error);
    if (registration == 0) return false;
    registrations_.push_back(registration);
  }
  // The dispatch flag lets calls reach nodes that enumerate_lights did not list; without it GDBus
  // would turn them away before light_call could answer with unknown_light.
  subtree_ = g_dbus_connection_register_subtree(connection_, lights_path, &subtree_vtable,
                                                G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                this, nullptr, error);
  if (subtree_ == 0) return false;

  // emit_property_changes reads this list by index, so it must be filled before the first call is
  // handled.
  last_properties_ = property_values();
  for (const char* name : {controller_name, logic_name}) {
    // Without queueing, a name that is already taken is reported through name_lost instead of
    // being waited for. Both outcomes arrive later from the main loop, not before start returns.
    name_owners_.push_back(
        g_bus_own_name_on_connection(connection_, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     on_name_acquired, on_name_lost, this, nullptr));
  }
  return true;
}

void device_service::name_acquired(const char*) {
  // start asks for two names, so the second acquisition means readiness. The count only grows, so
  // ready is not called again after that.
  if (++names_acquired_ == 2 && events_.ready) events_.ready();
}

void device_service::name_lost(const char* name) {
  if (events_.name_lost) events_.name_lost(name);
}

// ---- Calls -------------------------------------------------------------------

void device_service::method_call(const char* path, const char* interface, const char* member,
                                 GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string iface{interface};
  const std::string name{member};
  call_reply reply;
  // Control calls are neither recorded nor open to injected failures, so driving the simulator
  // does not disturb the log or use up a failure meant for the client under test.
  if (std::strcmp(path, root_path) == 0 && iface == simulator_interface) {
    reply = simulator_call(name, parameters);
  } else {
    // Recorded before handling, so calls that end in an error appear in the log too.
    record(path, interface, member, parameters);
    if (std::strcmp(path, logic_path) == 0) {
      // logic_call takes its own injected failure, with the logic service's domain. take_failure
      // removes what it finds, so this branch must come before the controller's check.
      reply = logic_call(name, parameters);
    } else if (auto failure = take_failure(iface, name, controller_domain)) {
      reply.fault = std::move(failure);
    } else if (std::strcmp(path, root_path) == 0) {
      reply = root_call(name);
    } else {
      reply = light_call(light_of_path(path), iface, name, parameters);
    }
  }
  // Traced before replying, because the return functions below take over the invocation, and the
  // parameters belong to it.
  trace(path, interface, member, parameters, reply);
  if (reply.fault) {
    const error_ptr error = to_error(*reply.fault);
    g_dbus_method_invocation_return_gerror(invocation, error.get());
  } else {
    // A null value is accepted here and sent as the empty tuple, which is how setters answer.
    g_dbus_method_invocation_return_value(invocation, reply.value.get());
  }
  // Runs after failed calls as well; with nothing changed it sends nothing. The reply is queued
  // before the signals.
  emit_property_changes();
}

GVariant* device_service::get_property(const char* path, const char* interface,
                                       const char* property, GError** error) {
  // GetAll asks without an error out-argument; it is neither logged nor
  // made to fail.
  const bool single = error != nullptr;
  // Rebuilds the argument tuple a Get call carries, so that log and trace show property reads in
  // the same form as method calls.
  const variant_ptr arguments = sunk(g_variant_new("(ss)", interface, property));
  call_reply reply;
  if (single) record(path, properties_interface, "Get", arguments.get());
  // A GetAll read must not call take_failure at all, since a lookup that matches also uses the
  // failure up.
  if (auto failure = single ? take_failure(interface, property, controller_domain) : refusal{}) {
    reply.fault = std::move(failure);
  } else if (std::strcmp(path, root_path) == 0) {
    reply = root_property(property);
  } else {
    reply = light_property(light_of_path(path), interface, property);
  }
  // There is nowhere to report a fault in this case; a null result just leaves the property out of
  // the GetAll reply.
  if (!single) return reply.fault ? nullptr : g_variant_ref(reply.value.get());
  trace(path, properties_interface, "Get", arguments.get(), reply);
  if (reply.fault) {
    g_propagate_error(error, to_error(*reply.fault).release());
    return nullptr;
  }
  return g_variant_ref(reply.value.get());
}

bool device_service::set_property(const char* path, const char* interface, const char* property,
                                  GVariant* value, GError** error) {
  const variant_ptr arguments = sunk(g_variant_new("(ssv)", interface, property, value));
  record(path, properties_interface, "Set", arguments.get());
  call_reply reply;
  simulated_light* light = light_of_path(path);
  // The injected failure comes first, so it strikes even when the light is unknown or unreachable,
  // and the device is left untouched.
  if (auto failure = take_failure(interface, property, controller_domain)) {
    reply.fault = std::move(failure);
  } else if (light == nullptr) {
    reply.fault = no_such_light();
  } else if (auto refused = device_.check_reachable(*light)) {
    reply.fault = std::move(refused);
  } else {
    // AutomaticIntensity is the only writable property.
    reply.fault = device_.set_automatic_intensity(*light, g_variant_get_boolean(value) != FALSE);
  }
  trace(path, properties_interface, "Set", arguments.get(), reply);
  // GDBus sends the reply to Set only after this method returns, so here the signal goes out ahead
  // of the reply, the reverse of method_call.
  emit_property_changes();
  if (!reply.fault) return true;
  // GDBus expects an error to be set whenever the result is false; release hands the GError over
  // to it.
  g_propagate_error(error, to_error(*reply.fault).release());
  return false;
}

simulated_light* device_service::light_of_path(const char* path) {
  // Takes the text after the last slash: "/com/nofa/Corvane/led/3" gives "3". A null result stands
  // for an unknown light, and callers must test it before use.
  const char* node = std::strrchr(path, '/');
  return node == nullptr ? nullptr : device_.light_at_node(node + 1);
}

device_service::call_reply device_service::light_call(simulated_light* light,
                                                      const std::string& interface,
                                                      const std::string& member,
                                                      GVariant* parameters) {
  // Turns a device result into a reply: a refusal wins, and a value given along with it is sunk
  // and released so that it does not leak. With neither, the reply stays empty and goes out as ().
  auto done = [](refusal refused, GVariant* value = nullptr) {
    call_reply reply;
    if (refused) {
      reply.fault = std::move(refused);
      if (value != nullptr) g_variant_unref(g_variant_ref_sink(value));
    } else if (value != nullptr) {
      reply.value = sunk(value);
    }
    return reply;
  };
  if (light == nullptr) {
    return done(no_such_light());
  }
  // Comes before the members are told apart, so getters fail on an unreachable light just as
  // setters do.
  if (auto refused = device_.check_reachable(*light)) return done(std::move(refused));
  light_state& state = light->state;

  if (interface == zoom_interface) {
    if (auto refused = device_.check_zoom(*light)) return done(std::move(refused));
    if (member == "ChangeAngleOfIllumination") {
      return done(device_.change_angle(*light, int_argument(parameters)));
    }
    if (member == "GetCurrentAngleOfIllumination") {
      return done({}, g_variant_new("(i)", state.current_angle));
    }
    // The dereference of spec.angle relies on check_zoom having refused lights without an angle
    // range; keep that check ahead of it.
    return call_reply{range_reply(*light->spec.angle), {}};  // GetValidAngleOfViews
  }
  // The member name is not looked at: any call on this interface sets the power from its single
  // double.
  if (interface == power_interface) {
    gdouble power = 0;
    g_variant_get(parameters, "(d)", &power);
    return done(device_.set_power(*light, power));
  }

  if (member == "SetManualOn")
    return done(device_.set_manual_on(*light, flag_argument(parameters)));
  if (member == "SetIntensity")
    return done(device_.set_intensity(*light, int_argument(parameters)));
  if (member == "GetIntensity") return done({}, g_variant_new("(i)", state.intensity));
  if (member == "SetEnabled") return done(device_.set_enabled(*light, flag_argument(parameters)));
  if (member == "GetEnabled") return done({}, g_variant_new("(b)", state.enabled));
  if (member == "GetNumberOfLEDs") return done({}, g_variant_new("(i)", light->spec.leds));
  if (member == "GetLightStatus") return done({}, g_variant_new("(b)", device_.lit(*light)));
  if (member == "GetLEDType") return done({}, g_variant_new("(s)", light->spec.type.c_str()));
  if (member == "SetEnableSyncDayNight") {
    return done(device_.set_enable_sync_day_night(*light, flag_argument(parameters)));
  }
  if (member == "GetEnableSyncDayNight") {
    return done({}, g_variant_new("(b)", state.enable_sync_day_night));
  }
  if (member == "SetIndividualLEDIntensity") {
    return done(device_.set_led_intensity(*light, int_argument(parameters, 0),
                                          int_argument(parameters, 1),
                                          text_argument(parameters, 2)));
  }
  if (member == "GetIndividualLEDIntensity") {
    int intensity = 0;
    // The value comes back through the out-parameter and is used only when nothing was refused.
    if (auto refused = device_.led_intensity(*light, int_argument(parameters, 0),
                                             text_argument(parameters, 1), intensity)) {
      return done(std::move(refused));
    }
    return done({}, g_variant_new("(i)", intensity));
  }
  if (member == "SetIndividualLEDIntensities") {
    // The child is a full reference, not a floating one, so it is held without sinking. It must
    // stay alive through the call, because the view points into its data.
    const variant_ptr array{g_variant_get_child_value(parameters, 0)};
    return done(device_.set_led_intensities(*light, int_array_view(array.get()),
                                            text_argument(parameters, 1)));
  }
  if (member == "GetIndividualLEDIntensities") {
    std::vector<int> intensities;
    if (auto refused = device_.led_intensities(*light, text_argument(parameters, 0), intensities)) {
      return done(std::move(refused));
    }
    return call_reply{int_array_reply(intensities), {}};
  }
  // GetValidIntensities, the last member of the interface.
  return call_reply{range_reply(light->spec.intensity), {}};
}

// Serves both Get and GetAll, so it only reads state. Names not matched explicitly fall through to
// the last property of their interface, and a new property needs its own test before that point.
device_service::call_reply device_service::light_property(simulated_light* light,
                                                          const std::string& interface,
                                                          const std::string& property) {
  auto value = [](GVariant* result) { return call_reply{sunk(result), {}}; };
  auto refuse = [](error_reply fault) { return call_reply{{}, std::move(fault)}; };
  if (light == nullptr) {
    return refuse(no_such_light());
  }
  // The card's presence is read on the first light; it answers without one.
  if (property == "CardDetected") return value(g_variant_new_boolean(device_.card_fitted()));
  if (auto refused = device_.check_reachable(*light)) return refuse(std::move(*refused));
  const light_state& state = light->state;
  if (interface == zoom_interface) {
    if (auto refused = device_.check_zoom(*light)) return refuse(std::move(*refused));
    if (property == "ManualSetAngleOfIllumination") {
      return value(g_variant_new_int32(state.manual_angle));
    }
    return value(g_variant_new_boolean(state.automatic_angle));
  }
  if (property == "SyncDayNight") return value(g_variant_new_boolean(state.sync_day_night));
  if (property == "ManualSetIntensity") return value(g_variant_new_int32(state.manual_intensity));
  if (property == "AutomaticIntensity") {
    return value(g_variant_new_boolean(state.automatic_intensity));
  }
  return value(g_variant_new_boolean(device_.use_day_night(*light)));  // UseDayNight
}

device_service::call_reply device_service::root_call(const std::string& member) {
  if (member == "GetNbrOfLEDs") {
    // The cast is needed because "(i)" reads a 32-bit integer from the variable arguments, while
    // size() is usually wider.
    return call_reply{sunk(g_variant_new("(i)", static_cast<gint32>(device_.lights().size()))), {}};
  }
  return call_reply{sunk(g_variant_new("(s)", device_.inventory().c_str())), {}};  // GetAllLED
}

device_service::call_reply device_service::root_property(const std::string& property) {
  // Anything but "Day" is answered with the filter's state, the only other root property in
  // property_values.
  const bool value = property == "Day" ? device_.day() : device_.ir_cut_filter();
  return call_reply{sunk(g_variant_new_boolean(value)), {}};
}

device_service::call_reply device_service::logic_call(const std::string& member,
                                                      GVariant* parameters) {
  call_reply reply;
  if (auto failure = take_failure(logic_interface, member, logic_domain)) {
    reply.fault = std::move(failure);
    return reply;
  }
  // Each member starts with the light's name as text; the second argument is a flag or an integer,
  // depending on the member.
  const std::string light = text_argument(parameters, 0);
  if (member == "ActivateLight") {
    reply.fault = device_.activate(light, flag_argument(parameters, 1));
  } else if (member == "SetManualIntensity") {
    reply.fault = device_.set_manual_intensity(light, int_argument(parameters, 1));
  } else if (member == "SetAutomaticAngleOfIlluminationMode") {
    reply.fault = device_.set_automatic_angle_mode(light, flag_argument(parameters, 1));
  } else if (member == "SetManualAngleOfIllumination") {
    reply.fault = device_.set_manual_angle(light, int_argument(parameters, 1));
  } else {
    reply.fault = device_.set_sync_day_night(light, flag_argument(parameters, 1));
  }
  return reply;
}

device_service::call_reply device_service::simulator_call(const std::string& member,
                                                          GVariant* parameters) {
  call_reply reply;
  if (member == "SetDay") {
    device_.set_day(flag_argument(parameters));
  } else if (member == "SetCardFitted") {
    device_.set_card_fitted(flag_argument(parameters));
  } else if (member == "SetPowerSufficient") {
    device_.set_power_sufficient(flag_argument(parameters));
  } else if (member == "FailNext" || member == "FailNextInDomain") {
    // The domain form has one more argument in the middle, so the code is at index 2 instead of 1.
    // The target is either a bare member or "interface.member", the two keys take_failure looks
    // for.
    const bool with_domain = member == "FailNextInDomain";
    const std::string target = text_argument(parameters, 0);
    pending_failure failure{with_domain ? text_argument(parameters, 1) : std::string{},
                            int_argument(parameters, with_domain ? 2 : 1)};
    if (failure.code < 0) {
      reply.fault = invalid_args("An error code must not be negative");
    } else if (with_domain && failure.domain.empty()) {
      // An empty stored domain means the called service's own, so an empty one given explicitly
      // cannot be told apart and is refused.
      reply.fault = invalid_args("An error domain must not be empty");
    } else if (with_domain && !error_name_fits(failure.domain, failure.code)) {
      reply.fault = invalid_args(
          "An error of this domain and code cannot be sent: its D-Bus "
          "error name would be longer than 255 characters");
    } else {
      // One failure is kept per target: a second request for the same target replaces the first.
      // Refused requests do not get here, so an earlier one stays pending.
      pending_failures_[target] = std::move(failure);
    }
  } else if (member == "TakeCallLog") {
    GVariantBuilder calls;
    g_variant_builder_init(&calls, G_VARIANT_TYPE("a(ssss)"));
    for (const call_record& call : call_log_) {
      g_variant_builder_add(&calls, "(ssss)", call.path.c_str(), call.interface.c_str(),
                            call.member.c_str(), call.arguments.c_str());
    }
    // The builder has copied the strings, so the log can be emptied before the reply is built.
    // Each recorded call is thus handed out once.
    call_log_.clear();
    reply.value = sunk(g_variant_new("(a(ssss))", &calls));
  } else {  // Reset
    // The property snapshot is left alone on purpose of the comparison in method_call, which then
    // announces whatever the reset changed.
    device_.reset();
    pending_failures_.clear();
    call_log_.clear();
  }
  return reply;
}

// ---- Failure injection, call log, tracing ----------------------------------

refusal device_service::take_failure(const std::string& interface, const std::string& member,
                                     const char* domain) {
  // The qualified key is tried first. With both "com.nofa.Tarsel.ActivateLight" and
  // "ActivateLight" pending, the first call takes the qualified failure and the second call the
  // bare one.
  for (const std::string& key : {interface + "." + member, member}) {
    const auto found = pending_failures_.find(key);
    if (found == pending_failures_.end()) continue;
    // Built before the erase, which destroys the entry that found points to.
    error_reply fault{found->second.domain.empty() ? domain : found->second.domain,
                      found->second.code, "Injected failure of " + key};
    pending_failures_.erase(found);
    return fault;
  }
  return std::nullopt;
}

void device_service::record(const char* path, const char* interface, const char* member,
                            GVariant* arguments) {
  // Dropping the oldest first keeps the size at the limit: the 1001st call pushes out the first.
  if (call_log_.size() == call_log_capacity) call_log_.pop_front();
  call_log_.push_back(
      call_record{excerpt(path, max_logged_path), interface, member, bounded_arguments(arguments)});
}

void device_service::trace(const char* path, const char* interface, const char* member,
                           GVariant* arguments, const call_reply& reply) const {
  if (!verbose_) return;
  const std::string where = excerpt(path, max_logged_path);
  const std::string in = bounded_arguments(arguments);
  if (reply.fault) {
    g_printerr("tarsel-sim: %s %s.%s %s -> error %s %d: %s\n", where.c_str(), interface, member,
               in.c_str(), reply.fault->domain.c_str(), reply.fault->code,
               reply.fault->message.c_str());
    return;
  }
  // The literal is duplicated because text_ptr frees its text in either case.
  const text_ptr out{reply.value ? g_variant_print(reply.value.get(), FALSE) : g_strdup("()")};
  g_printerr("tarsel-sim: %s %s.%s %s -> %s\n", where.c_str(), interface, member, in.c_str(),
             out.get());
}

// ---- PropertiesChanged -------------------------------------------------------

std::vector<device_service::property_value> device_service::property_values() {
  std::vector<property_value> values;
  auto add = [&](const std::string& path, const char* interface, const char* name,
                 GVariant* value) {
    values.push_back(property_value{path, interface, name, sunk(value)});
  };
  add(root_path, common_interface, "IRCutFilterAvailable",
      g_variant_new_boolean(device_.ir_cut_filter()));
  add(root_path, common_interface, "Day", g_variant_new_boolean(device_.day()));
  for (const simulated_light& light : device_.lights()) {
    const std::string path = std::string{lights_path} + "/" + std::to_string(light.spec.number);
    const light_state& state = light.state;
    add(path, common_interface, "SyncDayNight", g_variant_new_boolean(state.sync_day_night));
    add(path, common_interface, "ManualSetIntensity", g_variant_new_int32(state.manual_intensity));
    add(path, common_interface, "AutomaticIntensity",
        g_variant_new_boolean(state.automatic_intensity));
    add(path, common_interface, "UseDayNight", g_variant_new_boolean(device_.use_day_night(light)));
    add(path, common_interface, "CardDetected", g_variant_new_boolean(device_.card_fitted()));
    if (!light.spec.angle) continue;
    add(path, zoom_interface, "ManualSetAngleOfIllumination",
        g_variant_new_int32(state.manual_angle));
    add(path, zoom_interface, "AutomaticAngleOfIllumination",
        g_variant_new_boolean(state.automatic_angle));
  }
  return values;
}

void device_service::emit_property_changes() {
  // A full new snapshot is compared, so derived values such as UseDayNight are noticed without any
  // setter having to report them.
  std::vector<property_value> now = property_values();
  std::size_t index = 0;
  while (index < now.size()) {
    // One signal per object and interface, holding every changed property.
    const std::string& path = now[index].path;
    // Both references stay on the group's first entry while index moves on, so they still name the
    // right object when the signal is sent.
    const std::string& interface = now[index].interface;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    for (; index < now.size() && now[index].path == path && now[index].interface == interface;
         ++index) {
      // After only Day has changed among the root's properties, the root's signal carries just
      // Day; unchanged entries are skipped but still advance index.
      if (g_variant_equal(now[index].value.get(), last_properties_[index].value.get())) continue;
      g_variant_builder_add(&changed, "{sv}", now[index].name.c_str(), now[index].value.get());
      any = true;
    }
    // The null stands for an empty list of invalidated properties, as new values are sent along.
    // Building the tuple even when nothing changed also consumes the builder, which would
    // otherwise leak.
    GVariant* arguments = g_variant_new("(sa{sv}as)", interface.c_str(), &changed, nullptr);
    if (any) {
      g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), properties_interface,
                                    "PropertiesChanged", arguments, nullptr);
    } else {
      // No signal takes the floating tuple in this case, so it is sunk and released here.
      g_variant_unref(g_variant_ref_sink(arguments));
    }
  }
  // Only now may the old snapshot go, as the loop above compares against it.
  last_properties_ = std::move(now);
}

}  // namespace tarsel::sim
