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

// Where a call goes.
struct bus_request {
  const char* bus_name;
  const char* object_path;
  const char* interface;
  const char* member;
};

struct call_outcome {
  // The reply's body on success (nullptr for a reply without one).
  variant_ptr reply;
  // The call's error, for the caller to convert or hand on.
  error_ptr error;
  // The call never reached the service: TARSEL_ERROR_PROXY is set and the
  // diagnostic line written.
  bool refused = false;
};

// Writes the diagnostic line of a call that cannot reach its service, with
// `reason`, and sets TARSEL_ERROR_PROXY.
call_outcome refuse_call(const char* reason, GError** error);

// Calls the member with the (floating) argument tuple, which the call
// consumes, within the frame of the exported call (run_call). No reply type
// is asked for: the reader checks what came.
call_outcome call_bus(const bus_request& request, GVariant* arguments, GError** error);

// ---- Pieces the asynchronous driver shares ---------------------------------

using message_ptr = object_ptr<GDBusMessage>;

// What a reply (or the failure to get one) means for the call.
struct read_reply {
  call_outcome outcome;
  call_end end = call_end::answered;
  // The bus could not start the service: the call is refused (error 2).
  bool failed_activation = false;
};

read_reply read_call_reply(GDBusMessage* reply, GError* send_error);
message_ptr new_call_message(const bus_request& request, GVariant* arguments);
// The call's time-out in milliseconds (-1, the default, unless it waited for
// its place), or nothing when the wait used the whole of it.
std::optional<int> call_timeout(const slot_outcome& place, steady_clock::time_point started);
call_outcome timed_out_call();

// A call as a body met it while a recording was active, and its outcome once
// the call has been made.
struct recorded_call {
  const char* bus_name = nullptr;
  std::string object_path;
  const char* interface = nullptr;
  const char* member = nullptr;
  variant_ptr arguments;

  bool known = false;
  bool refused = false;
  std::string refusal;
  variant_ptr reply;
  error_ptr error;
};

// The bus calls of one asynchronous exported call. While a body runs with
// the recording active on its thread, call_bus sends nothing: it answers the
// calls whose outcome is known and records the others, which the body takes
// for calls that could not be made. Run again once those are made, the body
// goes on; with every call known it gives the call's true outcome.
class call_recording {
 public:
  // Makes the recording active for one run of a body.
  class run {
   public:
    explicit run(call_recording& recording);
    ~run();
    run(const run&) = delete;
    run& operator=(const run&) = delete;

   private:
    call_recording& recording_;
    call_recording* outer_;
  };

  static call_recording* current();
  call_outcome answer(const bus_request& request, variant_ptr arguments, GError** error);
  void settle(std::size_t index, read_reply read);
  void refuse(std::size_t index, std::string reason);

  std::size_t size() const { return calls_.size(); }
  const recorded_call& at(std::size_t index) const { return *calls_[index]; }

 private:
  // One allocation each, at stable addresses: most calls record one call,
  // for which a deque's first block would be four times too large.
  std::vector<std::unique_ptr<recorded_call>> calls_;
  std::size_t next_ = 0;
};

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
