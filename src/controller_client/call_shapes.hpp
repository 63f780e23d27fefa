// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// How a controller call is described: the object (a light or the root), the
// interface, the member and the arguments, kept by value, and the reader of
// the reply. The drivers of common/async_call.hpp run the description.
#pragma once

#include "common/async_call.hpp"
#include "controller_client/controller.hpp"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace tarsel::internal {

// Readers take the reply's body (which may be nullptr) and return 1, or 0
// with the error set; they write their outputs only on success (text_value
// aside).

// A setter's reply is released unread.
struct unread_reply {
  using output_types = std::tuple<>;
  static int read(variant_ptr, GError**) { return 1; }
};

// The reply's first element, read as Reply.
template <typename Reply>
struct first_element {
  using output_types = std::tuple<typename Reply::output_type>;
  static int read(variant_ptr reply, GError** error, typename Reply::output_type* output) {
    variant_ptr element = child_at(reply.get(), 0);
    reply.reset();
    if (element && Reply::read(element.get(), output)) return 1;
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return 0;
  }
};

// A light kept for a call that may run later: the identifier is copied, a
// NULL one stays NULL (and fails as invalid when the call is prepared).
struct kept_light {
  std::optional<std::string> id;
};
inline kept_light keep(const char* light_id) {
  return {light_id != nullptr ? std::optional<std::string>{light_id} : std::nullopt};
}

inline bool resolve(const kept_light& target, text_ptr* path, GError** error) {
  return resolve_object(light{target.id ? target.id->c_str() : nullptr}, path, error);
}
inline bool resolve(root_object, text_ptr* path, GError**) {
  path->reset(g_strdup(controller_root_path));
  return true;
}

// Adds the call to `plan`; false after setting the error of an object that
// cannot be called.
template <typename Target, typename... Values>
bool plan_controller_call(const Target& target, const char* interface, const char* member,
                          call_plan& plan, GError** error, const Values&... values) {
  text_ptr path;
  if (!resolve(target, &path, error)) return false;
  plan.push_back(make_request(controller_bus_name, std::move(path), interface, member,
                              make_arguments(values...)));
  return true;
}

// The one reading of a controller call's result: the refusal reported, the
// service's error converted, the reply handed to Reader.
template <typename Reader, typename... Outputs>
int read_controller_result(call_result& result, GError** error, Outputs*... outputs) {
  if (report_refusal(result, error)) return 0;
  if (result.error) {
    convert_controller_error(error, std::move(result.error));
    return 0;
  }
  return Reader::read(std::move(result.reply), error, outputs...);
}

// What a description of one controller call reads, whatever it prepares.
template <typename Reader>
struct single_controller_call {
  using output_types = typename Reader::output_types;
  bool next(const call_results&, call_plan&) const { return false; }
  template <typename... Outputs>
  int read(call_results& results, GError** error, Outputs*... outputs) const {
    return read_controller_result<Reader>(results.front(), error, outputs...);
  }
  template <typename... Outputs>
  static void discard(Outputs&... outputs) {
    discard_outputs<Reader>(outputs...);
  }
};

// One call of a member with fixed arguments.
template <typename Reader, typename Target, typename... Values>
struct controller_call : single_controller_call<Reader> {
  Target target;
  const char* interface;
  const char* member;
  std::tuple<Values...> values;

  bool prepare(call_plan& plan, GError** error) const {
    return std::apply(
        [&](const Values&... each) {
          return plan_controller_call(target, interface, member, plan, error, each...);
        },
        values);
  }
};

template <typename Reader, typename... Values>
controller_call<Reader, kept_light, Values...> light_call(const char* light_id,
                                                          const char* interface, const char* member,
                                                          Values... values) {
  return {{}, keep(light_id), interface, member, {values...}};
}

template <typename Reader, typename... Values>
controller_call<Reader, root_object, Values...> root_call(const char* interface, const char* member,
                                                          Values... values) {
  return {{}, root_object{}, interface, member, {values...}};
}

// ---- The shapes of the controller's calls ----------------------------------

template <typename Value>
auto light_setter(const char* light_id, const char* interface, const char* member, Value value) {
  return light_call<unread_reply>(light_id, interface, member, value);
}

template <typename Reply>
auto light_getter(const char* light_id, const char* interface, const char* member) {
  return light_call<first_element<Reply>>(light_id, interface, member);
}

template <typename Reply>
auto light_property(const char* light_id, const char* owner_interface, const char* property) {
  return light_call<first_element<property_value<Reply>>>(light_id, properties_interface, "Get",
                                                          owner_interface, property);
}

template <typename Value>
auto light_property_setter(const char* light_id, const char* owner_interface, const char* property,
                           Value value) {
  return light_call<unread_reply>(light_id, properties_interface, "Set", owner_interface, property,
                                  boxed<Value>{value});
}

template <typename Reply>
auto root_property(const char* owner_interface, const char* property) {
  return root_call<first_element<property_value<Reply>>>(properties_interface, "Get",
                                                         owner_interface, property);
}

// The wire text of an intensity type, or nullptr after setting
// TARSEL_ERROR_INVALID_INTENSITY_TYPE.
const char* intensity_type_text(TarselIntensityType type, GError** error);

// A call about the LEDs of a light, whose last argument is the intensity
// type: the type is checked before anything of the light.
template <typename Reader, typename... Values>
struct led_call : single_controller_call<Reader> {
  kept_light target;
  const char* member;
  TarselIntensityType type;
  std::tuple<Values...> values;

  bool prepare(call_plan& plan, GError** error) const {
    const char* type_text = intensity_type_text(type, error);
    if (type_text == nullptr) return false;
    return std::apply(
        [&](const Values&... each) {
          return plan_controller_call(target, common_interface, member, plan, error, each...,
                                      type_text);
        },
        values);
  }
};

template <typename Reader, typename... Values>
led_call<Reader, Values...> describe_led_call(const char* light_id, const char* member,
                                              TarselIntensityType type, Values... values) {
  return {{}, keep(light_id), member, type, {std::move(values)...}};
}

}  // namespace tarsel::internal
