// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// How a controller call is made: every exported controller function is a
// description (object, interface, member, arguments) and a reader of the
// reply, run by controller_call.
#pragma once

#include "common/async_call.hpp"
#include "common/call_frame.hpp"
#include "controller_client/controller.hpp"

#include <optional>
#include <string>
#include <utility>

namespace tarsel::internal {

// Readers take the reply's body (which may be nullptr) and return 1, or 0
// with the error set; they write their outputs only on success (text_value
// aside).

// A setter's reply is released unread.
struct unread_reply {
  int operator()(variant_ptr, GError**) const { return 1; }
};

// The reply's first element, read as Reply.
template <typename Reply>
struct first_element {
  typename Reply::output_type* output;
  int operator()(variant_ptr reply, GError** error) const {
    variant_ptr element = child_at(reply.get(), 0);
    reply.reset();
    if (element && Reply::read(element.get(), output)) return 1;
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return 0;
  }
};

// The one controller call: the object resolved, the call made, the service's
// error converted, the reply handed to `read`. Runs inside the frame of an
// exported call.
template <typename Target, typename Reader, typename... Values>
int controller_call(Target target, const char* interface, const char* member, Reader&& read,
                    GError** error, const Values&... values) {
  object_path path;
  if (!resolve_object(target, &path, error)) return 0;
  call_outcome outcome = call_bus({controller_bus_name, path.text, interface, member},
                                  make_arguments(values...), error);
  if (outcome.refused) return 0;
  if (outcome.error) {
    convert_controller_error(error, std::move(outcome.error));
    return 0;
  }
  return std::forward<Reader>(read)(std::move(outcome.reply), error);
}

template <typename Target, typename... Values>
int method_setter(Target target, const char* interface, const char* member, GError** error,
                  const Values&... values) noexcept {
  return run_call(error, [&] {
    return controller_call(target, interface, member, unread_reply{}, error, values...);
  });
}

template <typename Reply, typename Target, typename... Values>
int method_getter(Target target, const char* interface, const char* member,
                  typename Reply::output_type* output, GError** error,
                  const Values&... values) noexcept {
  if (!outputs_given(error, output)) return 0;
  return run_call(error, [&] {
    return controller_call(target, interface, member, first_element<Reply>{output}, error,
                           values...);
  });
}

template <typename Reply, typename Target>
int property_getter(Target target, const char* owner_interface, const char* property,
                    typename Reply::output_type* output, GError** error) noexcept {
  return method_getter<property_value<Reply>>(target, properties_interface, "Get", output, error,
                                              owner_interface, property);
}

template <typename Target, typename Value>
int property_setter(Target target, const char* owner_interface, const char* property, Value value,
                    GError** error) noexcept {
  return method_setter(target, properties_interface, "Set", error, owner_interface, property,
                       boxed<Value>{value});
}

// ---- The asynchronous forms -------------------------------------------------

// What every _async function takes after its inputs.
struct async_request {
  GCancellable* cancellable;
  GAsyncReadyCallback callback;
  gpointer user_data;
};

// A target kept for a call that runs later: the identifier is copied.
struct kept_light {
  std::optional<std::string> id;
};
inline kept_light keep(light target) {
  return {target.id != nullptr ? std::optional<std::string>{target.id} : std::nullopt};
}
inline root_object keep(root_object target) {
  return target;
}
inline light view(const kept_light& kept) {
  return light{kept.id ? kept.id->c_str() : nullptr};
}
inline root_object view(root_object target) {
  return target;
}

template <typename Target, typename... Values>
void method_setter_async(gpointer tag, const async_request& async, Target target,
                         const char* interface, const char* member,
                         const Values&... values) noexcept {
  start_async<>(tag, async.cancellable, async.callback, async.user_data,
                [kept = keep(target), interface, member, values...](GError** error) {
                  return controller_call(view(kept), interface, member, unread_reply{}, error,
                                         values...);
                });
}

template <typename Reply, typename Target, typename... Values>
void method_getter_async(gpointer tag, const async_request& async, Target target,
                         const char* interface, const char* member,
                         const Values&... values) noexcept {
  using output_type = typename Reply::output_type;
  start_async<output_type>(
      tag, async.cancellable, async.callback, async.user_data,
      [kept = keep(target), interface, member, values...](GError** error, output_type* output) {
        return controller_call(view(kept), interface, member, first_element<Reply>{output}, error,
                               values...);
      });
}

template <typename Reply, typename Target>
void property_getter_async(gpointer tag, const async_request& async, Target target,
                           const char* owner_interface, const char* property) noexcept {
  method_getter_async<property_value<Reply>>(tag, async, target, properties_interface, "Get",
                                             owner_interface, property);
}

template <typename Target, typename Value>
void property_setter_async(gpointer tag, const async_request& async, Target target,
                           const char* owner_interface, const char* property,
                           Value value) noexcept {
  method_setter_async(tag, async, target, properties_interface, "Set", owner_interface, property,
                      boxed<Value>{value});
}

}  // namespace tarsel::internal
