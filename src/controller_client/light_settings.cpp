// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

// Exports a light's switches, day and night settings, LED count, LED type and status as C calls,
// each in a blocking form and, further down, as a start and finish pair. Every request goes to
// light{light_id} on common_interface and differs in whether the member is a method or a property,
// in the member's name and in the value type. The blocking form and the asynchronous start state
// these choices separately, so a change to one has to be made in the other. A start and its finish
// are tied by the tag made from the start function.
extern "C" int ts_set_manual_on(const char* light_id, gboolean on, GError** error) noexcept {
  // gboolean is a plain int in C++, so flag marks the argument as a truth value; without it the
  // call would look like the one that sends an intensity.
  return method_setter(light{light_id}, common_interface, "SetManualOn", error, flag{on});
}

// The state is written by one method and read back by another, GetEnabled, rather than through a
// single property.
extern "C" int ts_set_enabled(const char* light_id, gboolean enabled, GError** error) noexcept {
  return method_setter(light{light_id}, common_interface, "SetEnabled", error, flag{enabled});
}

extern "C" int ts_get_enabled(const char* light_id, gboolean* enabled, GError** error) noexcept {
  // gboolean* and int* are the same type to the compiler, so the pointer does not reveal a wrong
  // reader; boolean_value has to be chosen by hand to fit the member.
  return method_getter<boolean_value>(light{light_id}, common_interface, "GetEnabled", enabled,
                                      error);
}

// Reads a property, whereas ts_get_enable_sync_day_night calls a method with a similar name. The
// two are separate members and one must not be replaced by the other.
extern "C" int ts_get_sync_day_night(const char* light_id, gboolean* sync,
                                     GError** error) noexcept {
  return property_getter<boolean_value>(light{light_id}, common_interface, "SyncDayNight", sync,
                                        error);
}

// The remote property is spelled ManualSetIntensity, unlike the exported name. It is also not the
// value of ts_get_intensity, which calls the method GetIntensity.
extern "C" int ts_get_manual_intensity(const char* light_id, int* intensity,
                                       GError** error) noexcept {
  return property_getter<int32_value>(light{light_id}, common_interface, "ManualSetIntensity",
                                      intensity, error);
}

// A method call although nothing is changed; the member name carries the plural LEDs in mixed case
// and has to match the remote spelling exactly.
extern "C" int ts_get_number_of_leds(const char* light_id, int* count, GError** error) noexcept {
  return method_getter<int32_value>(light{light_id}, common_interface, "GetNumberOfLEDs", count,
                                    error);
}

// The one setter here that writes a property instead of calling a method, so the member has no Set
// prefix.
extern "C" int ts_set_automatic_intensity(const char* light_id, gboolean automatic,
                                          GError** error) noexcept {
  // property_setter takes the value before error, while method_setter takes error first and the
  // method's arguments after it.
  return property_setter(light{light_id}, common_interface, "AutomaticIntensity", flag{automatic},
                         error);
}

// Reads the same property that ts_set_automatic_intensity writes, so the two names have to stay
// equal.
extern "C" int ts_get_automatic_intensity(const char* light_id, gboolean* automatic,
                                          GError** error) noexcept {
  return property_getter<boolean_value>(light{light_id}, common_interface, "AutomaticIntensity",
                                        automatic, error);
}

// Read as a property; this group of calls has no setter for it.
extern "C" int ts_get_use_day_night(const char* light_id, gboolean* use_day_night,
                                    GError** error) noexcept {
  return property_getter<boolean_value>(light{light_id}, common_interface, "UseDayNight",
                                        use_day_night, error);
}

// Calls a method, so error stands before the value, in contrast to the property write above.
extern "C" int ts_set_enable_sync_day_night(const char* light_id, gboolean enable,
                                            GError** error) noexcept {
  return method_setter(light{light_id}, common_interface, "SetEnableSyncDayNight", error,
                       flag{enable});
}

// Counterpart of ts_set_enable_sync_day_night, with a method on both sides.
extern "C" int ts_get_enable_sync_day_night(const char* light_id, gboolean* enable,
                                            GError** error) noexcept {
  return method_getter<boolean_value>(light{light_id}, common_interface, "GetEnableSyncDayNight",
                                      enable, error);
}

// The result is a string, not a number. The inventory code takes a string read through text_value
// into a text_ptr, so ownership passes to the receiver, here the caller of this function.
extern "C" int ts_get_led_type(const char* light_id, char** type, GError** error) noexcept {
  return method_getter<text_value>(light{light_id}, common_interface, "GetLEDType", type, error);
}

// Reports a state that has no matching setter in this group; ts_set_enabled and ts_set_manual_on
// address other members.
extern "C" int ts_get_light_status(const char* light_id, gboolean* status,
                                   GError** error) noexcept {
  return method_getter<boolean_value>(light{light_id}, common_interface, "GetLightStatus", status,
                                      error);
}

// ---- Asynchronous forms

extern "C" void ts_set_manual_on_async(const char* light_id, gboolean on, GCancellable* cancellable,
                                       GAsyncReadyCallback callback, gpointer user_data) noexcept {
  // The start returns nothing and has no error parameter, so a failure can reach the caller only
  // through the matching finish.
  method_setter_async(tag_of<ts_set_manual_on_async>(), {cancellable, callback, user_data},
                      light{light_id}, common_interface, "SetManualOn", flag{on});
}

// A setter has no result value, so the finish takes just the result and the error.
extern "C" gboolean ts_set_manual_on_finish(GAsyncResult* result, GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_manual_on_async>(), error);
}

// The value stands last, as in the other asynchronous setters, because no error argument is passed
// at the start.
extern "C" void ts_set_enabled_async(const char* light_id, gboolean enabled,
                                     GCancellable* cancellable, GAsyncReadyCallback callback,
                                     gpointer user_data) noexcept {
  method_setter_async(tag_of<ts_set_enabled_async>(), {cancellable, callback, user_data},
                      light{light_id}, common_interface, "SetEnabled", flag{enabled});
}

// Must be given a result from ts_set_enabled_async; the result of ts_set_manual_on_async has the
// same C type but carries another tag.
extern "C" gboolean ts_set_enabled_finish(GAsyncResult* result, GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_enabled_async>(), error);
}

// The caller supplies no place for the value yet, so no output pointer has to stay valid while the
// call is pending.
extern "C" void ts_get_enabled_async(const char* light_id, GCancellable* cancellable,
                                     GAsyncReadyCallback callback, gpointer user_data) noexcept {
  method_getter_async<boolean_value>(tag_of<ts_get_enabled_async>(),
                                     {cancellable, callback, user_data}, light{light_id},
                                     common_interface, "GetEnabled");
}

// The reader was chosen in the start; value has to point to the type that reader yields, here a
// gboolean.
extern "C" gboolean ts_get_enabled_finish(GAsyncResult* result, gboolean* value,
                                          GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_enabled_async>(), error, value);
}

// Uses the property form, as ts_get_sync_day_night does; the method form would look for a method
// named SyncDayNight.
extern "C" void ts_get_sync_day_night_async(const char* light_id, GCancellable* cancellable,
                                            GAsyncReadyCallback callback,
                                            gpointer user_data) noexcept {
  property_getter_async<boolean_value>(tag_of<ts_get_sync_day_night_async>(),
                                       {cancellable, callback, user_data}, light{light_id},
                                       common_interface, "SyncDayNight");
}

extern "C" gboolean ts_get_sync_day_night_finish(GAsyncResult* result, gboolean* value,
                                                 GError** error) noexcept {
  // The tag names the property read. ts_get_enable_sync_day_night_async also yields a gboolean, so
  // the value type alone would not tell the two results apart.
  return finish_async(result, tag_of<ts_get_sync_day_night_async>(), error, value);
}

// Reads the number with int32_value, and keeps the remote spelling used by the blocking form.
extern "C" void ts_get_manual_intensity_async(const char* light_id, GCancellable* cancellable,
                                              GAsyncReadyCallback callback,
                                              gpointer user_data) noexcept {
  property_getter_async<int32_value>(tag_of<ts_get_manual_intensity_async>(),
                                     {cancellable, callback, user_data}, light{light_id},
                                     common_interface, "ManualSetIntensity");
}

// The value is an int, as it is for the LED count; what separates the two finishes is the tag.
extern "C" gboolean ts_get_manual_intensity_finish(GAsyncResult* result, int* value,
                                                   GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_manual_intensity_async>(), error, value);
}

extern "C" void ts_get_number_of_leds_async(const char* light_id, GCancellable* cancellable,
                                            GAsyncReadyCallback callback,
                                            gpointer user_data) noexcept {
  // int32_value here has to agree with the int* that ts_get_number_of_leds_finish takes, since
  // that finish does not name a reader itself.
  method_getter_async<int32_value>(tag_of<ts_get_number_of_leds_async>(),
                                   {cancellable, callback, user_data}, light{light_id},
                                   common_interface, "GetNumberOfLEDs");
}

// Takes its output as value where the blocking form calls it count; both are a plain int.
extern "C" gboolean ts_get_number_of_leds_finish(GAsyncResult* result, int* value,
                                                 GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_number_of_leds_async>(), error, value);
}

// Writes the property asynchronously; the value is passed along at the start, so the finish has
// nothing but success or failure to report.
extern "C" void ts_set_automatic_intensity_async(const char* light_id, gboolean automatic,
                                                 GCancellable* cancellable,
                                                 GAsyncReadyCallback callback,
                                                 gpointer user_data) noexcept {
  property_setter_async(tag_of<ts_set_automatic_intensity_async>(),
                        {cancellable, callback, user_data}, light{light_id}, common_interface,
                        "AutomaticIntensity", flag{automatic});
}

// Belongs to the write. The read of the same property has its own finish, which takes an output
// pointer as well.
extern "C" gboolean ts_set_automatic_intensity_finish(GAsyncResult* result,
                                                      GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_automatic_intensity_async>(), error);
}

extern "C" void ts_get_automatic_intensity_async(const char* light_id, GCancellable* cancellable,
                                                 GAsyncReadyCallback callback,
                                                 gpointer user_data) noexcept {
  // Same property as the write above but under a different tag, so a pending read and a pending
  // write remain distinct operations.
  property_getter_async<boolean_value>(tag_of<ts_get_automatic_intensity_async>(),
                                       {cancellable, callback, user_data}, light{light_id},
                                       common_interface, "AutomaticIntensity");
}

// Needs the result of the read; a result from ts_set_automatic_intensity_async carries the
// setter's tag and no value.
extern "C" gboolean ts_get_automatic_intensity_finish(GAsyncResult* result, gboolean* value,
                                                      GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_automatic_intensity_async>(), error, value);
}

// Follows the blocking form in reading a property, with boolean_value as the reader.
extern "C" void ts_get_use_day_night_async(const char* light_id, GCancellable* cancellable,
                                           GAsyncReadyCallback callback,
                                           gpointer user_data) noexcept {
  property_getter_async<boolean_value>(tag_of<ts_get_use_day_night_async>(),
                                       {cancellable, callback, user_data}, light{light_id},
                                       common_interface, "UseDayNight");
}

// Returns gboolean, where the blocking form returns int; the setting itself comes out through
// value, not through the return value.
extern "C" gboolean ts_get_use_day_night_finish(GAsyncResult* result, gboolean* value,
                                                GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_use_day_night_async>(), error, value);
}

// Goes through method_setter_async because the member is a method, unlike AutomaticIntensity,
// which is written as a property.
extern "C" void ts_set_enable_sync_day_night_async(const char* light_id, gboolean enable,
                                                   GCancellable* cancellable,
                                                   GAsyncReadyCallback callback,
                                                   gpointer user_data) noexcept {
  method_setter_async(tag_of<ts_set_enable_sync_day_night_async>(),
                      {cancellable, callback, user_data}, light{light_id}, common_interface,
                      "SetEnableSyncDayNight", flag{enable});
}

// Success says that the call went through; the new setting is read with
// ts_get_enable_sync_day_night or its asynchronous form.
extern "C" gboolean ts_set_enable_sync_day_night_finish(GAsyncResult* result,
                                                        GError** error) noexcept {
  return finish_async(result, tag_of<ts_set_enable_sync_day_night_async>(), error);
}

// The tag is built from this function's own name, so a copy of this body for a new call needs its
// tag changed in both the start and the finish.
extern "C" void ts_get_enable_sync_day_night_async(const char* light_id, GCancellable* cancellable,
                                                   GAsyncReadyCallback callback,
                                                   gpointer user_data) noexcept {
  method_getter_async<boolean_value>(tag_of<ts_get_enable_sync_day_night_async>(),
                                     {cancellable, callback, user_data}, light{light_id},
                                     common_interface, "GetEnableSyncDayNight");
}

// A false return means failure, while a setting that is off is a true return with FALSE in value.
extern "C" gboolean ts_get_enable_sync_day_night_finish(GAsyncResult* result, gboolean* value,
                                                        GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_enable_sync_day_night_async>(), error, value);
}

// Uses text_value, the one string reader among the asynchronous getters here.
extern "C" void ts_get_led_type_async(const char* light_id, GCancellable* cancellable,
                                      GAsyncReadyCallback callback, gpointer user_data) noexcept {
  method_getter_async<text_value>(tag_of<ts_get_led_type_async>(),
                                  {cancellable, callback, user_data}, light{light_id},
                                  common_interface, "GetLEDType");
}

// Takes a char** so that the string itself can be handed out; the caller receives it as from the
// blocking ts_get_led_type.
extern "C" gboolean ts_get_led_type_finish(GAsyncResult* result, char** value,
                                           GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_led_type_async>(), error, value);
}

// A status that is off and a call that failed are told apart in the finish, not in the callback's
// arguments.
extern "C" void ts_get_light_status_async(const char* light_id, GCancellable* cancellable,
                                          GAsyncReadyCallback callback,
                                          gpointer user_data) noexcept {
  method_getter_async<boolean_value>(tag_of<ts_get_light_status_async>(),
                                     {cancellable, callback, user_data}, light{light_id},
                                     common_interface, "GetLightStatus");
}

// Keep the returned gboolean and the one in value apart: the first tells whether the call worked,
// the second is the light's status.
extern "C" gboolean ts_get_light_status_finish(GAsyncResult* result, gboolean* value,
                                               GError** error) noexcept {
  return finish_async(result, tag_of<ts_get_light_status_async>(), error, value);
}
