// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The four shapes of a controller call. Each exported controller function is
// one of them, named by its object, interface, member and value types.
#pragma once

#include "common/call_scope.hpp"
#include "controller_client/controller.hpp"

#include <utility>

namespace tarsel::internal {

// Converts a failed call's error, or releases the reply unread; 1 on success.
inline int settle_setter(call_outcome outcome, GError** error) {
  outcome.reply.reset();
  if (!outcome.error) return 1;
  convert_controller_error(error, std::move(outcome.error));
  return 0;
}

// The body of a getter without its output check or call scope, for functions
// that make several calls in one scope. The output is written only on success
// (text_value aside).
template <typename Reply, typename Target, typename... Values>
int read_reply(Target target, const char* interface, const char* member,
               typename Reply::output_type* output, GError** error, const Values&... values) {
  proxy_ptr proxy = open_proxy(target, interface, error);
  if (!proxy) return 0;
  call_outcome outcome = call_and_release(std::move(proxy), member, make_arguments(values...));
  if (outcome.error) {
    convert_controller_error(error, std::move(outcome.error));
    return 0;
  }
  variant_ptr element = child_at(outcome.reply.get(), 0);
  outcome.reply.reset();
  if (!element || !Reply::read(element.get(), output)) {
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return 0;
  }
  return 1;
}

template <typename Target, typename... Values>
int method_setter(Target target, const char* interface, const char* member, GError** error,
                  const Values&... values) noexcept {
  return run_call(error, [&] {
    proxy_ptr proxy = open_proxy(target, interface, error);
    if (!proxy) return 0;
    return settle_setter(call_and_release(std::move(proxy), member, make_arguments(values...)),
                         error);
  });
}

template <typename Reply, typename Target, typename... Values>
int method_getter(Target target, const char* interface, const char* member,
                  typename Reply::output_type* output, GError** error,
                  const Values&... values) noexcept {
  if (output == nullptr) {
    tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
    return 0;
  }
  return run_call(error, [&] {
    return read_reply<Reply>(target, interface, member, output, error, values...);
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

}  // namespace tarsel::internal
