// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The one call primitive both service clients are built on: one method call
// on the library's own connection, one round trip.
#pragma once

#include "common/bus_connection.hpp"
#include "common/glib_handles.hpp"
#include "tarsel.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::internal {

inline constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";

// A bus call as a value: where it goes and its arguments.
struct call_request {
  const char* bus_name = nullptr;
  text_ptr object_path;
  const char* interface = nullptr;
  const char* member = nullptr;
  // The argument tuple, or nullptr for none.
  variant_ptr arguments;
};

// Makes a request, taking over the (floating) argument tuple.
call_request make_request(const char* bus_name, text_ptr object_path, const char* interface,
                          const char* member, GVariant* arguments);

// What became of one bus call, as the reader of its reply gets it.
struct call_result {
  // The reply's body on success (nullptr for a reply without one).
  variant_ptr reply;
  // The call's error, for the reader to convert or hand on.
  error_ptr error;
  // The call never reached the service: the reader reports TARSEL_ERROR_PROXY
  // with a diagnostic line giving `refusal`, or with none when `quiet` (a
  // call where no line can be written).
  bool refused = false;
  bool quiet = false;
  std::string refusal;
};

using call_plan = std::vector<call_request>;
using call_results = std::vector<call_result>;

call_result refused_call(std::string reason, bool quiet = false);
call_result timed_out_call();

// Sets TARSEL_ERROR_PROXY with the refusal's line; false when `result` was
// not refused.
bool report_refusal(const call_result& result, GError** error);

// Writes the diagnostic line of a call that cannot reach its service, with
// `reason`, and sets TARSEL_ERROR_PROXY.
void refuse_call(const char* reason, GError** error);

// Makes the call and waits for its result, within the frame of the exported
// call (run_call).
call_result make_call(const call_request& request);

// ---- Pieces the asynchronous driver shares ---------------------------------

using message_ptr = object_ptr<GDBusMessage>;

// What a reply (or the failure to get one) means for the call.
struct read_reply {
  call_result result;
  call_end end = call_end::answered;
};

read_reply read_call_reply(GDBusMessage* reply, GError* send_error);
message_ptr new_call_message(const call_request& request);

// The one reply policy: the result of an attempt of the call, or false when
// the call goes once more (its connection closed before the answer, on the
// first attempt: the bus may have gone before the call was written, and
// every call of the library's reads or sets a state, so a repeat is
// harmless).
bool judge_reply(read_reply& read, int attempt, call_result* result);
// The result of a call that got no place: refused, or out of time.
call_result result_without_slot(const slot_outcome& place);
// What a call made on this thread may do with the connection.
connection_request request_for_call(steady_clock::time_point setup_deadline,
                                    steady_clock::time_point started, milliseconds timeout);

// Child `index` of a container value, or nullptr when value is not a container
// or has no such child.
variant_ptr child_at(GVariant* value, gsize index);

// Sets TARSEL_ERROR_INVALID_ARGUMENT unless every output is given.
template <typename... Outputs>
bool outputs_given(GError** error, Outputs*... outputs) {
  if (((outputs != nullptr) && ...)) return true;
  tarsel_set_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  return false;
}

// ---- Argument encoding ----------------------------------------------------

// A gboolean bound for the wire: any non-zero value is true. GVariant keeps
// only the low byte, so 256 would otherwise go out as false.
struct flag {
  gboolean value;
};

struct int_array {
  const int* values;
  int count;
};

// A value sent wrapped in a D-Bus variant, as Properties.Set wants it.
template <typename Value>
struct boxed {
  Value value;
};

inline GVariant* to_variant(int value) {
  return g_variant_new_int32(value);
}
inline GVariant* to_variant(double value) {
  return g_variant_new_double(value);
}
inline GVariant* to_variant(flag value) {
  return g_variant_new_boolean(value.value != FALSE);
}
// Callers pass only valid UTF-8: the library's own names, or identifiers
// checked beforehand.
inline GVariant* to_variant(const char* text) {
  return g_variant_new_string(text);
}
GVariant* to_variant(int_array array);
inline GVariant* to_variant(const std::vector<int>& values) {
  return to_variant(int_array{values.data(), static_cast<int>(values.size())});
}
template <typename Value>
GVariant* to_variant(boxed<Value> value) {
  return g_variant_new_variant(to_variant(value.value));
}

template <typename... Values>
GVariant* make_arguments(const Values&... values) {
  if constexpr (sizeof...(Values) == 0) {
    return nullptr;
  } else {
    GVariant* items[] = {to_variant(values)...};
    return g_variant_new_tuple(items, sizeof...(Values));
  }
}

// ---- Reply decoding -------------------------------------------------------
// Each reader checks the value's type before reading it and reports a
// mismatch instead of letting GLib raise a critical.

struct int32_value {
  using output_type = int;
  static bool read(GVariant* value, int* output) {
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return false;
    *output = g_variant_get_int32(value);
    return true;
  }
};

struct boolean_value {
  using output_type = gboolean;
  static bool read(GVariant* value, gboolean* output) {
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return false;
    *output = g_variant_get_boolean(value) ? 1 : 0;
    return true;
  }
};

// A new copy of a D-Bus string, object path or signature. Anything else
// stores NULL: the output is written on this failure too.
struct text_value {
  using output_type = char*;
  static bool read(GVariant* value, char** output) {
    const bool is_text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                         g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) ||
                         g_variant_is_of_type(value, G_VARIANT_TYPE_SIGNATURE);
    *output = is_text ? g_variant_dup_string(value, nullptr) : nullptr;
    return is_text;
  }
};

// The value of a property, which Properties.Get returns inside a variant.
template <typename Inner>
struct property_value {
  using output_type = typename Inner::output_type;
  static bool read(GVariant* value, output_type* output) {
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) return false;
    variant_ptr inner = child_at(value, 0);
    return inner && Inner::read(inner.get(), output);
  }
};

}  // namespace tarsel::internal
