// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/*
 * libtarsel: control of a device's lights through its controller service
 * ("com.nofa.Corvane") and its logic service ("com.nofa.Tarsel") on the
 * system bus.
 *
 * Conventions that hold for every function below unless its comment says
 * otherwise:
 *  - Fallible functions return 1 on success and 0 on failure and take a
 *    GError ** last. NULL there means the caller does not want the error; an
 *    error already set is kept (GLib's rules).
 *  - Outputs are written only on success.
 *  - Each bus call is one method call on a system-bus connection of the
 *    library's own, made on first use and kept for the process's life (made
 *    anew once it has closed); the process's shared connection, the one
 *    g_bus_get() hands out, is never touched. Any thread may call any
 *    function at any time. A call blocks until the service answers or the
 *    call time-out runs out, for each bus call it makes: the bus's default of
 *    25 s unless the program chose another with ts_set_call_timeout_ms().
 *    Setting the connection up (connecting, authenticating, Hello) takes at
 *    most one time-out more. Whatever the bus and the services do, a
 *    function that makes n bus calls returns within (n + 1) time-outs: at the
 *    default 50 s for most, 75 s for ts_get_number_of_lights(), 200 s for
 *    ts_get_service_capability(). At most 64 of the library's calls wait for
 *    a reply at a time; a call beyond that waits its turn, in order and
 *    within its own time-out. So a light that never answers holds up the
 *    calls to the others once 64 calls to it are out, each for up to one
 *    time-out; a shorter time-out shortens that. A call whose connection
 *    closes before its answer is made once more on a new connection (each
 *    call reads or sets a state, so a repeat is harmless). Nothing is
 *    attached to any main context of the caller's.
 *  - In a child made by fork() without exec, once the library has started a
 *    thread or a connection's set-up in the parent (its first call does),
 *    every bus call fails at once with TARSEL_ERROR_PROXY and a diagnostic
 *    line; an asynchronous one through its callback, in the child's context.
 *    Calls in flight in the parent at the fork never complete in the child.
 *    A child made before the library's first call uses it as a new process
 *    would.
 *  - Memory handed to the caller comes from GLib's allocator: strings and
 *    integer arrays are freed with g_free(), range lists with
 *    g_list_free_full(list, ts_free_range_list_elem), inventory arrays with
 *    ts_get_light_info_free() and inventory lists with
 *    g_list_free_full(list, (GDestroyNotify) tarsel_light_info_free).
 *  - A light identifier is "led" followed by a non-negative decimal number,
 *    which may be preceded by white space and a sign and followed by other
 *    text ("led0", "led007", "led+7", "led7a"). The controller service is
 *    addressed by the text after "led", used exactly as written; the logic
 *    service receives the whole identifier. A number too large for an int is
 *    accepted; a negative one ("led-1", "led-99999999999") is not. "led-0"
 *    is valid, but its number part cannot form a D-Bus object path, so the
 *    controller functions refuse it with TARSEL_ERROR_PROXY. They refuse a
 *    number part holding a "/" ("led1/2") the same way: it would address an
 *    object below the light's.
 *  - Diagnostic lines go to the GLib log with no log domain at level 256
 *    (1 << G_LOG_LEVEL_USER_SHIFT). GLib's default handler prints them on
 *    standard output; install a handler to route them elsewhere. They are
 *    written at the end of the call that causes them, with the caller's own
 *    thread-default main context and no lock of the library's held. A log
 *    handler may call the library. A call made inside a handler for one of
 *    the library's lines writes no line of its own (GLib treats a message
 *    logged inside a handler as fatal) and uses only the connection that
 *    exists, failing with TARSEL_ERROR_PROXY where there is none yet. A
 *    blocking call made on GDBus's worker thread (where GLib runs handlers
 *    for its own D-Bus messages, as while the library connects) or on one of
 *    the library's threads fails at once with TARSEL_ERROR_PROXY and no
 *    line: waiting there would stall every D-Bus call of the process, its
 *    own answer included. A blocking call that fails inside a handler called
 *    for another message on a thread of the program's writes its line there,
 *    which GLib takes for a recursion and aborts on; from such a handler, use
 *    the asynchronous forms, whose lines are written later, in their context.
 *
 * The comments in the form of documentation blocks also make the HTML
 * reference and the introspection data for other languages; their
 * annotations in parentheses tell those languages who owns what.
 */
#ifndef TARSEL_H
#define TARSEL_H

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include "tarsel-version.h"

#ifdef __cplusplus
#define TARSEL_NOEXCEPT noexcept
extern "C" {
#else
#define TARSEL_NOEXCEPT
#endif

#if defined(__GNUC__)
#define TARSEL_API __attribute__((visibility("default")))
#else
#define TARSEL_API
#endif

/* The library's error domain: the quark of "tarsel-error-quark". */
#define TARSEL_ERROR (tarsel_error_quark())

/**
 * TarselError:
 * @TARSEL_ERROR_INVALID_ARGUMENT: "Unexpected argument value": an output is
 *   %NULL, or an argument lies outside the values the function accepts
 * @TARSEL_ERROR_PROXY: "Failure to obtain proxy object"
 * @TARSEL_ERROR_NOT_SUPPORTED: "Feature not supported"
 * @TARSEL_ERROR_INVALID_LIGHT_ID: "Invalid light identifier"
 * @TARSEL_ERROR_INVALID_INTENSITY: "Invalid intensity value"
 * @TARSEL_ERROR_INVALID_INTENSITY_TYPE: "Invalid intensity type"
 * @TARSEL_ERROR_INVALID_ANGLE: "Invalid angle of illumination value"
 * @TARSEL_ERROR_NO_CARD: "No card detected"
 * @TARSEL_ERROR_WRONG_POE_CLASS: "Wrong POE class"
 * @TARSEL_ERROR_INTERNAL: "Unspecified internal error": a reply without the
 *   expected content, an inventory text that cannot be decoded, memory that
 *   ran out, or an object path that cannot be formed
 *
 * Codes of the library's error domain, `TARSEL_ERROR`; each has one fixed
 * message, the one quoted here, which `tarsel_get_error_message()` returns.
 */
typedef enum {
  TARSEL_ERROR_INVALID_ARGUMENT = 1,
  TARSEL_ERROR_PROXY = 2,
  TARSEL_ERROR_NOT_SUPPORTED = 3,
  TARSEL_ERROR_INVALID_LIGHT_ID = 4,
  TARSEL_ERROR_INVALID_INTENSITY = 5,
  TARSEL_ERROR_INVALID_INTENSITY_TYPE = 6,
  TARSEL_ERROR_INVALID_ANGLE = 7,
  TARSEL_ERROR_NO_CARD = 8,
  TARSEL_ERROR_WRONG_POE_CLASS = 9,
  TARSEL_ERROR_INTERNAL = 10
} TarselError;

/**
 * TarselIntensityType:
 * @TARSEL_INTENSITY_MANUAL: the manual intensity, sent as "manual"
 * @TARSEL_INTENSITY_AUTOMATIC: the automatic intensity, sent as "automatic"
 *
 * Which of a LED's two intensities a call applies to.
 *
 * Callers may pass any int; values other than these two are refused with
 * %TARSEL_ERROR_INVALID_INTENSITY_TYPE.
 */
/* C++ gets the enumeration an int base so that such values are defined there
 * too. */
#ifdef __cplusplus
#define TARSEL_INT_ENUM enum : int
#else
#define TARSEL_INT_ENUM enum
#endif
/* clang-format off */
typedef TARSEL_INT_ENUM {
  TARSEL_INTENSITY_MANUAL = 0,
  TARSEL_INTENSITY_AUTOMATIC = 1
} TarselIntensityType;
/* clang-format on */

/**
 * TarselRange:
 * @lower: the first number of the range
 * @upper: the second number of the range
 *
 * One valid range, the two numbers in the order the service sends them; the
 * library does not check that @lower is at most @upper.
 */
typedef struct {
  int lower;
  int upper;
} TarselRange;

/**
 * TarselCapability:
 * @TARSEL_CAP_AUTOMATIC_INTENSITY: automatic intensity
 * @TARSEL_CAP_MANUAL_INTENSITY: manual intensity
 * @TARSEL_CAP_INTENSITY: the intensity of the whole light
 * @TARSEL_CAP_INDIVIDUAL_LED_INTENSITY: intensities of single LEDs
 * @TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION: manual angle of illumination
 * @TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION: automatic angle of illumination
 * @TARSEL_CAP_SYNC_DAY_NIGHT: day/night synchronisation
 *
 * Bits of `ts_get_service_capability()`; a set bit means available.
 */
typedef enum {
  TARSEL_CAP_AUTOMATIC_INTENSITY = 1 << 0,
  TARSEL_CAP_MANUAL_INTENSITY = 1 << 1,
  TARSEL_CAP_INTENSITY = 1 << 2,
  TARSEL_CAP_INDIVIDUAL_LED_INTENSITY = 1 << 3,
  TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION = 1 << 4,
  TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION = 1 << 5,
  TARSEL_CAP_SYNC_DAY_NIGHT = 1 << 6
} TarselCapability;

/**
 * TarselLightInfo:
 * @light_id: "led" followed by the group's number
 * @type: type of the light, at most 63 bytes; a type that is valid UTF-8 is
 *   cut on a character boundary
 * @enabled: 0 or 1
 * @sync_day_night: day/night synchronisation, 0 or 1
 * @state: state of the light, 0 or 1
 * @automatic_intensity: 0 or 1
 * @automatic_angle_of_illumination: 0 or 1
 * @number_of_leds: as the service reports it, unchecked
 * @error: 1 if the group was not read completely, else 0
 * @message: "" or why the group failed
 *
 * One light group of the inventory.
 *
 * In an array from `ts_get_light_info()` the two texts belong to the array
 * and are freed with it by `ts_get_light_info_free()`; a record of a list
 * from `ts_get_light_info_list()` owns its texts and is freed with
 * `tarsel_light_info_free()`. @message is static text of the library and is
 * never freed. A group that could not be read completely has @error 1 and the
 * message of the first step that failed; the members filled before that step
 * keep their values, the others are %NULL or 0.
 */
typedef struct {
  char *light_id;
  char *type;
  int enabled;
  int sync_day_night;
  int state;
  int automatic_intensity;
  int automatic_angle_of_illumination;
  int number_of_leds;
  int error;
  const char *message;
} TarselLightInfo;

/* ---- Errors and identifiers ------------------------------------------- */

/**
 * tarsel_error_quark:
 *
 * The library's error domain, the quark of "tarsel-error-quark", which
 * `TARSEL_ERROR` stands for.
 *
 * Returns: the domain of the library's errors
 */
TARSEL_API GQuark tarsel_error_quark(void) TARSEL_NOEXCEPT;

/**
 * tarsel_validate_light_id:
 * @light_id: (nullable): the text to check
 * @number_part: (out) (optional) (nullable) (transfer none): where to store a
 *   pointer to the text after "led"
 *
 * Checks whether @light_id is a valid light identifier; sets no error.
 *
 * On success, when @number_part is not %NULL, stores there a pointer into
 * @light_id at the first character after "led" (no copy). On failure
 * @number_part is left untouched.
 *
 * Returns: 1 if @light_id is a valid light identifier, else 0
 */
TARSEL_API int tarsel_validate_light_id(const char *light_id,
                                        const char **number_part) TARSEL_NOEXCEPT;

/**
 * tarsel_set_error: (skip)
 * @error: (out) (optional): the error out-argument, or %NULL
 * @code: a #TarselError code
 *
 * Records the `TARSEL_ERROR` error of the given code with its fixed message.
 *
 * Nothing happens when @error is %NULL or already holds an error. A code
 * outside 1 to 10 records that code with the message of
 * %TARSEL_ERROR_INTERNAL.
 */
TARSEL_API void tarsel_set_error(GError **error, int code) TARSEL_NOEXCEPT;

/**
 * tarsel_get_error_message:
 * @code: an error code
 *
 * The fixed message of a #TarselError code.
 *
 * Returns: (transfer none): the message, or "Unexpected error code" for a
 *   value outside 1 to 10; static text, never %NULL, never to be freed
 */
TARSEL_API const char *tarsel_get_error_message(int code) TARSEL_NOEXCEPT;

/* The same as tarsel_get_error_message(). Hidden from the scanner: bindings
 * know both by one name, and that one is tarsel_get_error_message(). */
#ifndef __GI_SCANNER__
TARSEL_API const char *ts_get_error_message(int code) TARSEL_NOEXCEPT;
#endif

/* ---- Intensity of a whole light ---------------------------------------- */

/**
 * ts_set_intensity:
 * @light_id: the light identifier
 * @intensity: the intensity, sent unchanged
 * @error: return location for an error, or %NULL
 *
 * Sets the light's intensity. The valid range can be read with
 * `ts_get_valid_intensity()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_intensity(const char *light_id, int intensity,
                                GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_intensity:
 * @light_id: the light identifier
 * @intensity: (out): the light's intensity
 * @error: return location for an error, or %NULL
 *
 * Reads the light's intensity.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_intensity(const char *light_id, int *intensity,
                                GError **error) TARSEL_NOEXCEPT;

/* ---- Per-light settings and status ------------------------------------ */

/* Flags passed in are sent as D-Bus booleans; any non-zero value is true.
 * Boolean outputs receive 0 or 1; integer outputs the service's int32 as is. */

/**
 * ts_set_manual_on:
 * @light_id: the light identifier
 * @on: whether the light is switched on
 * @error: return location for an error, or %NULL
 *
 * Switches the light's manual on state.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_manual_on(const char *light_id, gboolean on, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_enabled:
 * @light_id: the light identifier
 * @enabled: whether the light is enabled
 * @error: return location for an error, or %NULL
 *
 * Enables or disables the light.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_enabled(const char *light_id, gboolean enabled,
                              GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_enabled:
 * @light_id: the light identifier
 * @enabled: (out): whether the light is enabled
 * @error: return location for an error, or %NULL
 *
 * Reads whether the light is enabled.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_enabled(const char *light_id, gboolean *enabled,
                              GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_sync_day_night:
 * @light_id: the light identifier
 * @sync: (out): whether the light is synchronised with day and night
 * @error: return location for an error, or %NULL
 *
 * Reads the light's day/night synchronisation (property SyncDayNight). Set it
 * with `ts_set_sync_day_night()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_sync_day_night(const char *light_id, gboolean *sync,
                                     GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_manual_intensity:
 * @light_id: the light identifier
 * @intensity: (out): the manually set intensity
 * @error: return location for an error, or %NULL
 *
 * Reads the light's manually set intensity. Set it with
 * `ts_set_manual_intensity()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_manual_intensity(const char *light_id, int *intensity,
                                       GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_number_of_leds:
 * @light_id: the light identifier
 * @count: (out): the number of LEDs
 * @error: return location for an error, or %NULL
 *
 * Reads the number of LEDs of the light.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_number_of_leds(const char *light_id, int *count,
                                     GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_automatic_intensity:
 * @light_id: the light identifier
 * @automatic: whether the intensity is automatic
 * @error: return location for an error, or %NULL
 *
 * Switches the light's automatic intensity on or off.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_automatic_intensity(const char *light_id, gboolean automatic,
                                          GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_automatic_intensity:
 * @light_id: the light identifier
 * @automatic: (out): whether the intensity is automatic
 * @error: return location for an error, or %NULL
 *
 * Reads whether the light's intensity is automatic.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_automatic_intensity(const char *light_id, gboolean *automatic,
                                          GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_use_day_night:
 * @light_id: the light identifier
 * @use_day_night: (out): whether the light uses the day/night state
 * @error: return location for an error, or %NULL
 *
 * Reads whether the light uses the day/night state (property UseDayNight).
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_use_day_night(const char *light_id, gboolean *use_day_night,
                                    GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_enable_sync_day_night:
 * @light_id: the light identifier
 * @enable: whether day/night synchronisation is enabled
 * @error: return location for an error, or %NULL
 *
 * Enables or disables day/night synchronisation (method
 * SetEnableSyncDayNight).
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_enable_sync_day_night(const char *light_id, gboolean enable,
                                            GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_enable_sync_day_night:
 * @light_id: the light identifier
 * @enable: (out): whether day/night synchronisation is enabled
 * @error: return location for an error, or %NULL
 *
 * Reads whether day/night synchronisation is enabled (method
 * GetEnableSyncDayNight).
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_enable_sync_day_night(const char *light_id, gboolean *enable,
                                            GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_led_type:
 * @light_id: the light identifier
 * @type: (out) (transfer full): the LED type, a new string that the caller
 *   frees with `g_free()`
 * @error: return location for an error, or %NULL
 *
 * Reads the light's LED type.
 *
 * Exception to the output rule: when the reply's first element is not text
 * (a string, object path or signature), `*type` is set to %NULL and
 * %TARSEL_ERROR_INTERNAL is returned; a reply without an element gives
 * %TARSEL_ERROR_INTERNAL and leaves `*type` untouched.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_led_type(const char *light_id, char **type, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_light_status:
 * @light_id: the light identifier
 * @status: (out): the light's status
 * @error: return location for an error, or %NULL
 *
 * Reads the light's status.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_light_status(const char *light_id, gboolean *status,
                                   GError **error) TARSEL_NOEXCEPT;

/* ---- Individual LED intensities ---------------------------------------- */

/* The type is checked before the light identifier: a value other than
 * TARSEL_INTENSITY_MANUAL or TARSEL_INTENSITY_AUTOMATIC gives
 * TARSEL_ERROR_INVALID_INTENSITY_TYPE and nothing is sent. LED indexes and
 * intensities are sent unchanged. */

/**
 * ts_set_individual_led_intensity:
 * @light_id: the light identifier
 * @led_index: the LED's index, sent unchanged
 * @intensity: the intensity, sent unchanged
 * @type: which of the LED's intensities to set
 * @error: return location for an error, or %NULL
 *
 * Sets the intensity of LED @led_index of the light.
 *
 * A @type other than the two of #TarselIntensityType gives
 * %TARSEL_ERROR_INVALID_INTENSITY_TYPE, before the light identifier is
 * checked, and nothing is sent.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_individual_led_intensity(const char *light_id, int led_index, int intensity,
                                               TarselIntensityType type,
                                               GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_individual_led_intensity:
 * @light_id: the light identifier
 * @led_index: the LED's index, sent unchanged
 * @intensity: (out): the LED's intensity
 * @type: which of the LED's intensities to read
 * @error: return location for an error, or %NULL
 *
 * Reads the intensity of LED @led_index of the light. @type is checked as by
 * `ts_set_individual_led_intensity()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_individual_led_intensity(const char *light_id, int led_index, int *intensity,
                                               TarselIntensityType type,
                                               GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_individual_led_intensities:
 * @light_id: the light identifier
 * @intensities: (array length=count): the intensities, only read; element i
 *   goes to LED i
 * @count: the number of values at @intensities
 * @type: which of the LEDs' intensities to set
 * @error: return location for an error, or %NULL
 *
 * Sets the intensities of the light's LEDs.
 *
 * A %NULL array or a @count of 0 or less gives
 * %TARSEL_ERROR_INVALID_ARGUMENT. @type is checked as by
 * `ts_set_individual_led_intensity()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_individual_led_intensities(const char *light_id, const int *intensities,
                                                 int count, TarselIntensityType type,
                                                 GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_individual_led_intensities:
 * @light_id: the light identifier
 * @intensities: (out) (array length=count) (transfer full): a new array of
 *   the LEDs' intensities that the caller frees with `g_free()`
 * @count: (out): the number of values in @intensities
 * @type: which of the LEDs' intensities to read
 * @error: return location for an error, or %NULL
 *
 * Reads the intensities of all the light's LEDs.
 *
 * @type is checked as by `ts_set_individual_led_intensity()`. Exception to the
 * output rule: once the reply's array is read, `*count` holds its length on
 * every path (0 for an empty array, which is an error); on every failure the
 * caller owns nothing (`*intensities` is untouched or %NULL).
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_individual_led_intensities(const char *light_id, int **intensities,
                                                 int *count, TarselIntensityType type,
                                                 GError **error) TARSEL_NOEXCEPT;

/* ---- Angle of illumination, power intensity and valid ranges ----------- */

/**
 * ts_change_angle_of_illumination:
 * @light_id: the light identifier
 * @angle: the angle, sent unchanged
 * @error: return location for an error, or %NULL
 *
 * Changes the light's angle of illumination.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_change_angle_of_illumination(const char *light_id, int angle,
                                               GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_current_angle_of_illumination:
 * @light_id: the light identifier
 * @angle: (out): the current angle
 * @error: return location for an error, or %NULL
 *
 * Reads the light's current angle of illumination.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_current_angle_of_illumination(const char *light_id, int *angle,
                                                    GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_manual_angle_of_illumination:
 * @light_id: the light identifier
 * @angle: (out): the manually set angle
 * @error: return location for an error, or %NULL
 *
 * Reads the light's manually set angle of illumination. Set it with
 * `ts_set_manual_angle_of_illumination()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_manual_angle_of_illumination(const char *light_id, int *angle,
                                                   GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_automatic_angle_of_illumination:
 * @light_id: the light identifier
 * @automatic: (out): whether the angle is automatic
 * @error: return location for an error, or %NULL
 *
 * Reads whether the light's angle of illumination is automatic. Set it with
 * `ts_set_automatic_angle_of_illumination()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_automatic_angle_of_illumination(const char *light_id, gboolean *automatic,
                                                      GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_power_intensity:
 * @light_id: the light identifier
 * @intensity: the power intensity, sent unchanged
 * @error: return location for an error, or %NULL
 *
 * Sets the light's power intensity (a D-Bus double, unrelated to the int
 * intensity of `ts_set_intensity()`).
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_power_intensity(const char *light_id, gdouble intensity,
                                      GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_valid_angle_of_views:
 * @light_id: the light identifier
 * @ranges: (out) (element-type TarselRange) (transfer full): a new list of
 *   one #TarselRange
 * @error: return location for an error, or %NULL
 *
 * Reads the light's valid range of angle of view.
 *
 * On success `*ranges` is overwritten (not freed) with the new list, which
 * the caller frees with `g_list_free_full (list, ts_free_range_list_elem)`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_valid_angle_of_views(const char *light_id, GList **ranges,
                                           GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_valid_intensity:
 * @light_id: the light identifier
 * @ranges: (out) (element-type TarselRange) (transfer full): a new list of
 *   one #TarselRange
 * @error: return location for an error, or %NULL
 *
 * Reads the light's valid intensity range; ownership as
 * `ts_get_valid_angle_of_views()`.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_valid_intensity(const char *light_id, GList **ranges,
                                      GError **error) TARSEL_NOEXCEPT;

/**
 * ts_free_range_list_elem: (skip)
 * @range: (nullable): one #TarselRange of a range list
 *
 * Frees one #TarselRange of a range list; %NULL is allowed.
 *
 * It has the form of a #GDestroyNotify, for `g_list_free_full()`.
 */
TARSEL_API void ts_free_range_list_elem(gpointer range) TARSEL_NOEXCEPT;

/* ---- Device-wide state and number of lights ---------------------------- */

/**
 * ts_get_ir_cut_filter_available:
 * @available: (out): whether the device has an IR cut filter
 * @error: return location for an error, or %NULL
 *
 * Reads whether the device has an IR cut filter.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_ir_cut_filter_available(gboolean *available, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_day:
 * @day: (out): whether it is day
 * @error: return location for an error, or %NULL
 *
 * Reads whether it is day.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_day(gboolean *day, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_number_of_lights:
 * @count: (out): the number of lights
 * @error: return location for an error, or %NULL
 *
 * Reads the number of lights: 0 without a light card, else the service's
 * number.
 *
 * Exception to the output rule: `*count` is written on failure too, -1 when
 * the card state could not be read and 0 when a later step failed; go by the
 * result, not by the count.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_number_of_lights(int *count, GError **error) TARSEL_NOEXCEPT;

/* ---- Light inventory ---------------------------------------------------- */

/**
 * ts_get_light_info: (skip)
 * @infos: (out) (array length=count) (transfer full): the new array, which
 *   the caller frees with `ts_get_light_info_free()`
 * @count: (out): the number of records in the array
 * @error: return location for an error, or %NULL
 *
 * Fetches every light group of the device in one call, as an array.
 *
 * On success stores through `*infos` a new array of `*count` records, one per
 * group in the order of the groups' indexes, and returns 1 even when single
 * groups are marked as failed. The caller owns the array and its texts and
 * releases them with `ts_get_light_info_free (*infos, *count)`. A device with
 * no groups gives success with `*count` 0 and `*infos` %NULL.
 *
 * On failure returns 0 and the caller owns nothing. `*count` is then written
 * only when the service reported a number of groups, which it holds (outside
 * 0 to 10, or memory ran out), and `*infos` only when memory for the array
 * ran out (%NULL). A %NULL @infos or @count is
 * %TARSEL_ERROR_INVALID_ARGUMENT; no way to the service is %TARSEL_ERROR_PROXY; a failed
 * call gives the service's error converted; a reply without a text, a text
 * without a usable number of groups, or a number outside 0 to 10 is
 * %TARSEL_ERROR_INTERNAL. Every failure but a %NULL @infos or @count, and
 * every failed group, writes a diagnostic line.
 *
 * Bindings call `ts_get_light_info_list()` under this name instead.
 *
 * Returns: 1 on success, 0 on failure
 */
TARSEL_API int ts_get_light_info(TarselLightInfo **infos, int *count,
                                 GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_light_info_free: (skip)
 * @infos: (nullable): an array from `ts_get_light_info()`
 * @count: the number of records in it
 *
 * Releases an array from `ts_get_light_info()`.
 *
 * Frees the array together with the texts of its first @count records; %NULL
 * texts are skipped, messages are not freed. Does nothing when @infos is
 * %NULL; a @count of 0 or less frees the block alone.
 */
TARSEL_API void ts_get_light_info_free(TarselLightInfo *infos, int count) TARSEL_NOEXCEPT;

/**
 * ts_get_light_info_list: (rename-to ts_get_light_info)
 * @infos: (out) (element-type TarselLightInfo) (transfer full): a new list of
 *   the light groups, one record per group in the order of the groups'
 *   indexes
 * @error: return location for an error, or %NULL
 *
 * Fetches every light group of the device in one call, as a list.
 *
 * The groups are those `ts_get_light_info()` gives, handed over as a list of
 * records that are each allocated by themselves, with one difference: their
 * texts are valid UTF-8, as bindings read them. Where the array holds bytes
 * that are not (a field length of the service's that ends inside a
 * character), each invalid sequence is replaced by U+FFFD, as
 * `g_utf8_make_valid()` does. The caller frees the list with
 * `g_list_free_full (list, (GDestroyNotify) tarsel_light_info_free)`. Single
 * groups that could not be read are marked in their records and do not make
 * the call fail; a device with no groups gives success with `*infos` %NULL,
 * the empty list. On failure `*infos` is left untouched and the error is the
 * one `ts_get_light_info()` gives.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_get_light_info_list(GList **infos, GError **error) TARSEL_NOEXCEPT;

/* ---- Records for bindings ----------------------------------------------- */

/* The records' types, so that bindings copy and free them correctly. */
#define TARSEL_TYPE_RANGE (tarsel_range_get_type())
#define TARSEL_TYPE_LIGHT_INFO (tarsel_light_info_get_type())

/**
 * tarsel_range_get_type:
 *
 * The boxed type of #TarselRange.
 *
 * Returns: the type
 */
TARSEL_API GType tarsel_range_get_type(void) TARSEL_NOEXCEPT;

/**
 * tarsel_range_copy:
 * @range: (nullable): a range
 *
 * Copies a range.
 *
 * Returns: (transfer full) (nullable): a new range that the caller frees
 *   with `tarsel_range_free()`, or %NULL when @range is %NULL
 */
TARSEL_API TarselRange *tarsel_range_copy(const TarselRange *range) TARSEL_NOEXCEPT;

/**
 * tarsel_range_free: (skip)
 * @range: (nullable): a range from `tarsel_range_copy()` or of a range list
 *
 * Frees a range; %NULL is allowed. The same as `ts_free_range_list_elem()`.
 */
TARSEL_API void tarsel_range_free(TarselRange *range) TARSEL_NOEXCEPT;

/**
 * tarsel_light_info_get_type:
 *
 * The boxed type of #TarselLightInfo records that own their texts, as those
 * of `ts_get_light_info_list()` do.
 *
 * Returns: the type
 */
TARSEL_API GType tarsel_light_info_get_type(void) TARSEL_NOEXCEPT;

/**
 * tarsel_light_info_copy:
 * @info: (nullable): a record
 *
 * Copies a record with its two texts; the message stays the library's static
 * text.
 *
 * Returns: (transfer full) (nullable): a new record that the caller frees
 *   with `tarsel_light_info_free()`, or %NULL when @info is %NULL
 */
TARSEL_API TarselLightInfo *tarsel_light_info_copy(const TarselLightInfo *info) TARSEL_NOEXCEPT;

/**
 * tarsel_light_info_free: (skip)
 * @info: (nullable): a record from `ts_get_light_info_list()` or
 *   `tarsel_light_info_copy()`
 *
 * Frees a record and its two texts; %NULL is allowed. Never pass a record of
 * an array from `ts_get_light_info()`, whose records the array owns.
 */
TARSEL_API void tarsel_light_info_free(TarselLightInfo *info) TARSEL_NOEXCEPT;

/* ---- Capability probe --------------------------------------------------- */

/**
 * ts_get_service_capability:
 *
 * Tells which features the service offers.
 *
 * Probes the first light ("led0") with seven getters. A feature counts as
 * missing only when the service refuses it as not supported, for lack of a
 * light card or for a wrong PoE class; any other failure, an unreachable
 * service included, leaves it counted as present. Never fails.
 *
 * Returns: (type TarselCapability): the #TarselCapability bits of the
 *   features offered
 */
TARSEL_API int ts_get_service_capability(void) TARSEL_NOEXCEPT;

/* ---- Logic-service commands --------------------------------------------- */

/* Each sends the whole light identifier and the value unchanged to the logic
 * service. A malformed identifier, or one that is not valid UTF-8, gives
 * TARSEL_ERROR_INVALID_LIGHT_ID; a call that cannot reach the service (no
 * connection to the bus, or a service that the bus cannot start)
 * TARSEL_ERROR_PROXY. Any other error is the service's or the bus's own,
 * passed on unchanged (domain, code and message). */

/**
 * ts_activate_light:
 * @light_id: the light identifier
 * @activate: whether the light is activated
 * @error: return location for an error, or %NULL
 *
 * Activates or deactivates the light through the logic service, whose
 * refusals reach the caller unchanged.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_activate_light(const char *light_id, gboolean activate,
                                 GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_intensity:
 * @light_id: the light identifier
 * @intensity: the manual intensity, sent unchanged
 * @error: return location for an error, or %NULL
 *
 * Sets the light's manual intensity through the logic service, whose refusals
 * reach the caller unchanged.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_manual_intensity(const char *light_id, int intensity,
                                       GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_automatic_angle_of_illumination:
 * @light_id: the light identifier
 * @automatic: whether the angle is automatic
 * @error: return location for an error, or %NULL
 *
 * Switches the light's automatic angle-of-illumination mode through the logic
 * service, whose refusals reach the caller unchanged.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_automatic_angle_of_illumination(const char *light_id, gboolean automatic,
                                                      GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_angle_of_illumination:
 * @light_id: the light identifier
 * @angle: the manual angle, sent unchanged
 * @error: return location for an error, or %NULL
 *
 * Sets the light's manual angle of illumination through the logic service,
 * whose refusals reach the caller unchanged.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_manual_angle_of_illumination(const char *light_id, int angle,
                                                   GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_sync_day_night:
 * @light_id: the light identifier
 * @sync: whether the light follows the day/night state
 * @error: return location for an error, or %NULL
 *
 * Ties the light to the day/night state or frees it from it, through the
 * logic service, whose refusals reach the caller unchanged.
 *
 * Returns: (skip): 1 on success, 0 on failure
 */
TARSEL_API int ts_set_sync_day_night(const char *light_id, gboolean sync,
                                     GError **error) TARSEL_NOEXCEPT;

/* ---- Version of the library that runs ---------------------------------- */

/**
 * tarsel_get_major_version:
 *
 * The major version of the library that runs, which may differ from the
 * %TARSEL_MAJOR_VERSION the program was built with.
 *
 * Returns: the major version
 */
TARSEL_API int tarsel_get_major_version(void) TARSEL_NOEXCEPT;

/**
 * tarsel_get_minor_version:
 *
 * The minor version of the library that runs.
 *
 * Returns: the minor version
 */
TARSEL_API int tarsel_get_minor_version(void) TARSEL_NOEXCEPT;

/**
 * tarsel_get_micro_version:
 *
 * The micro version of the library that runs.
 *
 * Returns: the micro version
 */
TARSEL_API int tarsel_get_micro_version(void) TARSEL_NOEXCEPT;

/* ---- Call time-out ----------------------------------------------------- */

/**
 * ts_set_call_timeout_ms:
 * @milliseconds: the time-out of each bus call, 1 to 25000
 *
 * Sets, for the whole process, how long each bus call of the library waits
 * for its answer (its wait for a place among the calls in flight included)
 * and how long setting the library's connection up may take. The default is
 * the bus's own, 25000 ms. A function that makes n bus calls then returns
 * within (n + 1) x @milliseconds. The value applies to the functions called
 * after it is set, blocking and asynchronous; a call already made keeps the
 * value it began with, and a set-up shared by calls made with different
 * values keeps the value of the call that started it. The diagnostic line of
 * a set-up that ran out of time names the value ("within 5 s"). A value
 * outside 1 to 25000 is ignored, with a critical: there is no infinite
 * time-out. Any thread may call it at any time.
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_call_timeout_ms(int milliseconds) TARSEL_NOEXCEPT;

/**
 * ts_get_call_timeout_ms:
 *
 * The time-out of each bus call set with ts_set_call_timeout_ms().
 *
 * Returns: the time-out in milliseconds, 25000 unless the program set another
 *
 * Since: 1.2
 */
TARSEL_API int ts_get_call_timeout_ms(void) TARSEL_NOEXCEPT;

/* ---- Watching for changes ---------------------------------------------- */

/**
 * TarselWatchEventKind:
 * @TARSEL_WATCH_EVENT_CHANGED: a setting's value: of a light, or, with no
 *   light, of the device (`day`, `ir-cut-filter`, `card`, `power`)
 * @TARSEL_WATCH_EVENT_LIGHT_ADDED: a watched light appeared; its settings
 *   follow as events without a previous value
 * @TARSEL_WATCH_EVENT_LIGHT_REMOVED: a watched light went; the watch forgets
 *   its settings
 * @TARSEL_WATCH_EVENT_SERVICE_GONE: the controller service left the bus, or
 *   every read of a round failed with %TARSEL_ERROR_PROXY; the last values
 *   seen are kept
 * @TARSEL_WATCH_EVENT_SERVICE_BACK: the service answers again; the changes
 *   against the last values seen follow
 *
 * What a #TarselWatchEvent tells.
 *
 * Since: 1.2
 */
typedef enum {
  TARSEL_WATCH_EVENT_CHANGED = 0,
  TARSEL_WATCH_EVENT_LIGHT_ADDED = 1,
  TARSEL_WATCH_EVENT_LIGHT_REMOVED = 2,
  TARSEL_WATCH_EVENT_SERVICE_GONE = 3,
  TARSEL_WATCH_EVENT_SERVICE_BACK = 4
} TarselWatchEventKind;

/**
 * TarselWatchEvent:
 *
 * One event of a #TarselWatch, read with its accessors. The callback gets it
 * for the length of its call; tarsel_watch_event_copy() keeps it longer.
 *
 * Since: 1.2
 */
typedef struct _TarselWatchEvent TarselWatchEvent;

/**
 * TarselWatch:
 *
 * A watch of lights, made by ts_watch_new() and stopped by the last
 * ts_watch_unref().
 *
 * Since: 1.2
 */
typedef struct _TarselWatch TarselWatch;

/**
 * TarselWatchCallback:
 * @event: (transfer none): the event, valid until the callback returns
 * @user_data: (closure): the data given to ts_watch_new()
 *
 * Called for each event of a watch, in the thread-default main context of
 * the thread that made it.
 *
 * Since: 1.2
 */
typedef void (*TarselWatchCallback)(const TarselWatchEvent *event, gpointer user_data);

/**
 * TARSEL_WATCH_DEFAULT_INTERVAL_MS:
 *
 * The interval of a watch made with interval 0, in milliseconds.
 *
 * Since: 1.2
 */
#define TARSEL_WATCH_DEFAULT_INTERVAL_MS 5000

/**
 * ts_watch_new:
 * @light_ids: (array zero-terminated=1) (nullable): the lights to watch, a
 *   %NULL-terminated array of identifiers, or %NULL for every light of the
 *   device (the lights that come and go followed)
 * @interval_ms: how often every watched setting is read, 100 to 3600000 ms,
 *   or 0 for %TARSEL_WATCH_DEFAULT_INTERVAL_MS
 * @callback: (scope notified) (closure user_data) (destroy destroy): called
 *   for each event
 * @user_data: data for @callback
 * @destroy: (nullable): frees @user_data, once, after the last callback
 * @error: return location for an error, or %NULL
 *
 * Watches lights and the device for changes. The events come to @callback in
 * the thread-default main context of the calling thread, which must run for
 * them; the first ones give the state as first read (tarsel_watch_event_is_initial()).
 * Returns at once: nothing is read before it returns, and the watch reads on
 * the library's thread.
 *
 * Reads are the truth and signals only hints: every watched setting is read
 * at each interval; a `PropertiesChanged` signal of the service for a
 * watched object has that object read at once (at most once in a short
 * debounce). The watch's reads take at most 16 of the library's 64 places in
 * flight. A setting that the service refuses as not supported (the angle of
 * a light without zoom) is left out of its light's events until the light
 * appears again or the service comes back; a read that fails otherwise gives
 * no event and is tried again at the next interval.
 *
 * An identifier that is not valid fails with %TARSEL_ERROR_INVALID_LIGHT_ID,
 * an interval out of range or a %NULL @callback with
 * %TARSEL_ERROR_INVALID_ARGUMENT; @destroy is then called, once, before it
 * returns, so that a binding lets go of @user_data.
 *
 * Returns: (transfer full) (nullable): the watch, which the caller releases
 *   with ts_watch_unref(), or %NULL on failure
 *
 * Since: 1.2
 */
TARSEL_API TarselWatch *ts_watch_new(const char *const *light_ids, int interval_ms,
                                     TarselWatchCallback callback, gpointer user_data,
                                     GDestroyNotify destroy, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_watch_stop:
 * @watch: a watch
 *
 * Stops the watch now, whatever references it has; the rules of the last
 * ts_watch_unref() apply. For languages whose objects go at no set time:
 * their binding calls ts_watch_unref() when it lets the watch go. Stopping a
 * stopped watch does nothing.
 *
 * Since: 1.2
 */
TARSEL_API void ts_watch_stop(TarselWatch *watch) TARSEL_NOEXCEPT;

/**
 * ts_watch_ref: (skip)
 * @watch: a watch
 *
 * Takes another reference to @watch.
 *
 * Returns: (transfer full): @watch
 *
 * Since: 1.2
 */
TARSEL_API TarselWatch *ts_watch_ref(TarselWatch *watch) TARSEL_NOEXCEPT;

/**
 * ts_watch_unref: (skip)
 * @watch: (nullable) (transfer full): a watch
 *
 * Drops a reference; the last one stops the watch. From any thread, and from
 * inside the watch's own callback: once it returns, no callback of the watch
 * starts again (one running on another thread is waited for), nothing of the
 * watch is left on the caller's main context, and the destroy notify has run
 * or runs as soon as a callback under way returns. %NULL is allowed.
 *
 * Since: 1.2
 */
TARSEL_API void ts_watch_unref(TarselWatch *watch) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_get_type:
 *
 * The boxed type of #TarselWatch.
 *
 * Returns: the type
 *
 * Since: 1.2
 */
TARSEL_API GType tarsel_watch_get_type(void) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_kind:
 * @event: an event
 *
 * What the event tells.
 *
 * Returns: what the event tells
 *
 * Since: 1.2
 */
TARSEL_API TarselWatchEventKind
tarsel_watch_event_get_kind(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_light_id:
 * @event: an event
 *
 * The light the event is about.
 *
 * Returns: (transfer none) (nullable): the light, or %NULL for an event of
 *   the device or the service; the event's own text
 *
 * Since: 1.2
 */
TARSEL_API const char *tarsel_watch_event_get_light_id(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_setting:
 * @event: an event
 *
 * The setting of a %TARSEL_WATCH_EVENT_CHANGED event, by the name that
 * `tarselctl get` uses: "enabled", "on", "intensity", "manual-intensity",
 * "automatic-intensity", "day-night-sync", "day-night-sync-enabled",
 * "uses-day-night", "angle", "manual-angle", "automatic-angle",
 * "manual-led-intensities", "automatic-led-intensities", "type", "leds",
 * "valid-intensity", "valid-angle"; for the device "day", "ir-cut-filter",
 * "card", "power".
 *
 * Returns: (transfer none) (nullable): the setting, or %NULL for other
 *   kinds; static text
 *
 * Since: 1.2
 */
TARSEL_API const char *tarsel_watch_event_get_setting(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_value:
 * @event: an event
 *
 * The new value of a %TARSEL_WATCH_EVENT_CHANGED event. Its GVariant type
 * is the setting's: "i" for numbers, "b" for flags, "s" for the type, "ai"
 * for LED intensities, "(ii)" for a valid range.
 *
 * Returns: (transfer none) (nullable): the value, or %NULL for other kinds
 *
 * Since: 1.2
 */
TARSEL_API GVariant *tarsel_watch_event_get_value(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_previous:
 * @event: an event
 *
 * The value of the setting before the change.
 *
 * Returns: (transfer none) (nullable): the value before, of the same type,
 *   or %NULL when the setting had none yet (the initial state, a light that
 *   appeared, a setting read for the first time) and for other kinds
 *
 * Since: 1.2
 */
TARSEL_API GVariant *tarsel_watch_event_get_previous(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_sequence:
 * @event: an event
 *
 * The event's place in the watch's stream, by which a consumer tells that
 * it saw every event.
 *
 * Returns: the event's number: 1 for the watch's first, one more for each
 *   next
 *
 * Since: 1.2
 */
TARSEL_API guint64 tarsel_watch_event_get_sequence(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_time:
 * @event: an event
 *
 * The wall-clock time of the event.
 *
 * Returns: when the read that found it ended, in microseconds since the
 *   epoch, as g_get_real_time() gives them
 *
 * Since: 1.2
 */
TARSEL_API gint64 tarsel_watch_event_get_time(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_is_initial:
 * @event: an event
 *
 * Whether the event gives the state the watch started in.
 *
 * Returns: %TRUE for the events of the watch's first round of reads, which
 *   give the state it started in, %FALSE for those after
 *
 * Since: 1.2
 */
TARSEL_API gboolean tarsel_watch_event_is_initial(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_copy:
 * @event: an event
 *
 * Keeps the event beyond the callback; an event never changes, so the copy
 * shares it.
 *
 * Returns: (transfer full): the same event, to keep after the callback;
 *   freed with tarsel_watch_event_free()
 *
 * Since: 1.2
 */
TARSEL_API TarselWatchEvent *tarsel_watch_event_copy(const TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_free: (skip)
 * @event: (nullable): an event from tarsel_watch_event_copy()
 *
 * Frees a copy; %NULL is allowed.
 *
 * Since: 1.2
 */
TARSEL_API void tarsel_watch_event_free(TarselWatchEvent *event) TARSEL_NOEXCEPT;

/**
 * tarsel_watch_event_get_type:
 *
 * The boxed type of #TarselWatchEvent.
 *
 * Returns: the type
 *
 * Since: 1.2
 */
TARSEL_API GType tarsel_watch_event_get_type(void) TARSEL_NOEXCEPT;

/* ---- Asynchronous forms ------------------------------------------------ */

/* Every function above that talks to the bus has an asynchronous form for
 * programs that run a main loop: ts_X_async() takes the inputs of ts_X(), a
 * cancellable, a callback and its data, and returns at once without blocking,
 * even before the library's connection exists; ts_X_finish(), called from the
 * callback, gives the outputs of ts_X() in order. Their rules:
 *  - The callback runs exactly once, in the thread-default main context of
 *    the thread that called _async() at that moment, never from inside
 *    _async(); keep that context running until every callback has come. A
 *    %NULL callback is allowed: the call is made and its outcome dropped,
 *    with its diagnostic lines, in that same context; until that context
 *    runs, each such call holds about 1.5 KB. _async() copies what it needs
 *    of its inputs before it returns; running out of memory there ends the
 *    process, as GLib's allocator does, so that a started call always gets
 *    its callback.
 *  - _finish() gives the outcome, error codes, messages, outputs and
 *    diagnostic lines that ts_X() would have given for the same replies, with
 *    the same rules for when outputs are written. A %NULL output is
 *    %TARSEL_ERROR_INVALID_ARGUMENT and wins over every other error, as in the
 *    blocking order of checks. Diagnostic lines are written in the callback's
 *    context (by _finish(), or without a callback when the outcome is known).
 *    A result is finished once: a second _finish() of it, at once from
 *    another thread or later, fails with %TARSEL_ERROR_INVALID_ARGUMENT.
 *  - The one new error is G_IO_ERROR_CANCELLED, when @cancellable fired
 *    before the outcome was known; a cancellable already cancelled sends
 *    nothing. Cancelling a setter or a logic-service command that was already
 *    sent does not undo it. A cancel, from any thread, ends only its own
 *    call: the others waiting with it go on.
 *  - The bounds of the blocking calls hold: one time-out for the
 *    connection's set-up plus one for each bus call. No thread is started
 *    per call: the library's own thread makes the calls, at most 64 at a
 *    time together with the blocking ones; the rest wait their turn in order,
 *    and a blocking call is never stuck behind asynchronous ones whose
 *    context no one runs.
 *    Calls waiting when the library's connection closes move to the new one.
 */

/**
 * ts_set_intensity_async:
 * @light_id: the light identifier
 * @intensity: the intensity, sent unchanged
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_intensity(); the callback calls
 * ts_set_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_intensity_async(const char *light_id, int intensity,
                                       GCancellable *cancellable, GAsyncReadyCallback callback,
                                       gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_intensity_async(), with the outcome and outputs of ts_set_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_intensity_finish(GAsyncResult *result, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_intensity_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_intensity(); the callback calls
 * ts_get_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_intensity_async(const char *light_id, GCancellable *cancellable,
                                       GAsyncReadyCallback callback,
                                       gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @intensity: (out): the light's intensity
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_intensity_async(), with the outcome and outputs of ts_get_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_intensity_finish(GAsyncResult *result, int *intensity,
                                            GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_on_async:
 * @light_id: the light identifier
 * @on: whether the light is switched on
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_manual_on(); the callback calls
 * ts_set_manual_on_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_manual_on_async(const char *light_id, gboolean on, GCancellable *cancellable,
                                       GAsyncReadyCallback callback,
                                       gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_on_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_manual_on_async(), with the outcome and outputs of ts_set_manual_on().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_manual_on_finish(GAsyncResult *result, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_enabled_async:
 * @light_id: the light identifier
 * @enabled: whether the light is enabled
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_enabled(); the callback calls
 * ts_set_enabled_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_enabled_async(const char *light_id, gboolean enabled,
                                     GCancellable *cancellable, GAsyncReadyCallback callback,
                                     gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_enabled_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_enabled_async(), with the outcome and outputs of ts_set_enabled().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_enabled_finish(GAsyncResult *result, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_enabled_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_enabled(); the callback calls
 * ts_get_enabled_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_enabled_async(const char *light_id, GCancellable *cancellable,
                                     GAsyncReadyCallback callback,
                                     gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_enabled_finish:
 * @result: the #GAsyncResult that the callback got
 * @enabled: (out): whether the light is enabled
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_enabled_async(), with the outcome and outputs of ts_get_enabled().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_enabled_finish(GAsyncResult *result, gboolean *enabled,
                                          GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_sync_day_night_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_sync_day_night(); the callback calls
 * ts_get_sync_day_night_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_sync_day_night_async(const char *light_id, GCancellable *cancellable,
                                            GAsyncReadyCallback callback,
                                            gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_sync_day_night_finish:
 * @result: the #GAsyncResult that the callback got
 * @sync: (out): whether the light is synchronised with day and night
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_sync_day_night_async(), with the outcome and outputs of ts_get_sync_day_night().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_sync_day_night_finish(GAsyncResult *result, gboolean *sync,
                                                 GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_manual_intensity_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_manual_intensity(); the callback calls
 * ts_get_manual_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_manual_intensity_async(const char *light_id, GCancellable *cancellable,
                                              GAsyncReadyCallback callback,
                                              gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_manual_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @intensity: (out): the manually set intensity
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_manual_intensity_async(), with the outcome and outputs of
 * ts_get_manual_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_manual_intensity_finish(GAsyncResult *result, int *intensity,
                                                   GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_number_of_leds_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_number_of_leds(); the callback calls
 * ts_get_number_of_leds_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_number_of_leds_async(const char *light_id, GCancellable *cancellable,
                                            GAsyncReadyCallback callback,
                                            gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_number_of_leds_finish:
 * @result: the #GAsyncResult that the callback got
 * @count: (out): the number of LEDs
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_number_of_leds_async(), with the outcome and outputs of ts_get_number_of_leds().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_number_of_leds_finish(GAsyncResult *result, int *count,
                                                 GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_automatic_intensity_async:
 * @light_id: the light identifier
 * @automatic: whether the intensity is automatic
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_automatic_intensity(); the callback calls
 * ts_set_automatic_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_automatic_intensity_async(const char *light_id, gboolean automatic,
                                                 GCancellable *cancellable,
                                                 GAsyncReadyCallback callback,
                                                 gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_automatic_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_automatic_intensity_async(), with the outcome and outputs of
 * ts_set_automatic_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_automatic_intensity_finish(GAsyncResult *result,
                                                      GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_automatic_intensity_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_automatic_intensity(); the callback calls
 * ts_get_automatic_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_automatic_intensity_async(const char *light_id, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback,
                                                 gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_automatic_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @automatic: (out): whether the intensity is automatic
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_automatic_intensity_async(), with the outcome and outputs of
 * ts_get_automatic_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_automatic_intensity_finish(GAsyncResult *result, gboolean *automatic,
                                                      GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_use_day_night_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_use_day_night(); the callback calls
 * ts_get_use_day_night_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_use_day_night_async(const char *light_id, GCancellable *cancellable,
                                           GAsyncReadyCallback callback,
                                           gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_use_day_night_finish:
 * @result: the #GAsyncResult that the callback got
 * @use_day_night: (out): whether the light uses the day/night state
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_use_day_night_async(), with the outcome and outputs of ts_get_use_day_night().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_use_day_night_finish(GAsyncResult *result, gboolean *use_day_night,
                                                GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_enable_sync_day_night_async:
 * @light_id: the light identifier
 * @enable: whether day/night synchronisation is enabled
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_enable_sync_day_night(); the callback calls
 * ts_set_enable_sync_day_night_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_enable_sync_day_night_async(const char *light_id, gboolean enable,
                                                   GCancellable *cancellable,
                                                   GAsyncReadyCallback callback,
                                                   gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_enable_sync_day_night_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_enable_sync_day_night_async(), with the outcome and outputs of
 * ts_set_enable_sync_day_night().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_enable_sync_day_night_finish(GAsyncResult *result,
                                                        GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_enable_sync_day_night_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_enable_sync_day_night(); the callback calls
 * ts_get_enable_sync_day_night_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_enable_sync_day_night_async(const char *light_id, GCancellable *cancellable,
                                                   GAsyncReadyCallback callback,
                                                   gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_enable_sync_day_night_finish:
 * @result: the #GAsyncResult that the callback got
 * @enable: (out): whether day/night synchronisation is enabled
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_enable_sync_day_night_async(), with the outcome and outputs of
 * ts_get_enable_sync_day_night().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_enable_sync_day_night_finish(GAsyncResult *result, gboolean *enable,
                                                        GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_led_type_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_led_type(); the callback calls
 * ts_get_led_type_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_led_type_async(const char *light_id, GCancellable *cancellable,
                                      GAsyncReadyCallback callback,
                                      gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_led_type_finish:
 * @result: the #GAsyncResult that the callback got
 * @type: (out) (transfer full): the LED type, a new string that the caller
 *   frees with `g_free()`
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_led_type_async(), with the outcome and outputs of ts_get_led_type().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_led_type_finish(GAsyncResult *result, char **type,
                                           GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_light_status_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_light_status(); the callback calls
 * ts_get_light_status_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_light_status_async(const char *light_id, GCancellable *cancellable,
                                          GAsyncReadyCallback callback,
                                          gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_light_status_finish:
 * @result: the #GAsyncResult that the callback got
 * @status: (out): the light's status
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_light_status_async(), with the outcome and outputs of ts_get_light_status().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_light_status_finish(GAsyncResult *result, gboolean *status,
                                               GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_individual_led_intensity_async:
 * @light_id: the light identifier
 * @led_index: the LED's index, sent unchanged
 * @intensity: the intensity, sent unchanged
 * @type: which of the LED's intensities to set
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_individual_led_intensity(); the callback calls
 * ts_set_individual_led_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_individual_led_intensity_async(const char *light_id, int led_index,
                                                      int intensity, TarselIntensityType type,
                                                      GCancellable *cancellable,
                                                      GAsyncReadyCallback callback,
                                                      gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_individual_led_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_individual_led_intensity_async(), with the outcome and outputs of
 * ts_set_individual_led_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_individual_led_intensity_finish(GAsyncResult *result,
                                                           GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_individual_led_intensity_async:
 * @light_id: the light identifier
 * @led_index: the LED's index, sent unchanged
 * @type: which of the LED's intensities to read
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_individual_led_intensity(); the callback calls
 * ts_get_individual_led_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_individual_led_intensity_async(const char *light_id, int led_index,
                                                      TarselIntensityType type,
                                                      GCancellable *cancellable,
                                                      GAsyncReadyCallback callback,
                                                      gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_individual_led_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @intensity: (out): the LED's intensity
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_individual_led_intensity_async(), with the outcome and outputs of
 * ts_get_individual_led_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_individual_led_intensity_finish(GAsyncResult *result, int *intensity,
                                                           GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_individual_led_intensities_async:
 * @light_id: the light identifier
 * @intensities: (array length=count): the intensities, only read; element i
 *   goes to LED i
 * @count: the number of values at @intensities
 * @type: which of the LEDs' intensities to set
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_individual_led_intensities(); the callback calls
 * ts_set_individual_led_intensities_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_individual_led_intensities_async(
    const char *light_id, const int *intensities, int count, TarselIntensityType type,
    GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_individual_led_intensities_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_individual_led_intensities_async(), with the outcome and outputs of
 * ts_set_individual_led_intensities().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_individual_led_intensities_finish(GAsyncResult *result,
                                                             GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_individual_led_intensities_async:
 * @light_id: the light identifier
 * @type: which of the LEDs' intensities to read
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_individual_led_intensities(); the callback calls
 * ts_get_individual_led_intensities_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_individual_led_intensities_async(const char *light_id,
                                                        TarselIntensityType type,
                                                        GCancellable *cancellable,
                                                        GAsyncReadyCallback callback,
                                                        gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_individual_led_intensities_finish:
 * @result: the #GAsyncResult that the callback got
 * @intensities: (out) (array length=count) (transfer full): a new array of
 *   the LEDs' intensities that the caller frees with `g_free()`
 * @count: (out): the number of values in @intensities
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_individual_led_intensities_async(), with the outcome and outputs of
 * ts_get_individual_led_intensities().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_individual_led_intensities_finish(GAsyncResult *result,
                                                             int **intensities, int *count,
                                                             GError **error) TARSEL_NOEXCEPT;

/**
 * ts_change_angle_of_illumination_async:
 * @light_id: the light identifier
 * @angle: the angle, sent unchanged
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_change_angle_of_illumination(); the callback calls
 * ts_change_angle_of_illumination_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_change_angle_of_illumination_async(const char *light_id, int angle,
                                                      GCancellable *cancellable,
                                                      GAsyncReadyCallback callback,
                                                      gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_change_angle_of_illumination_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_change_angle_of_illumination_async(), with the outcome and outputs of
 * ts_change_angle_of_illumination().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_change_angle_of_illumination_finish(GAsyncResult *result,
                                                           GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_current_angle_of_illumination_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_current_angle_of_illumination(); the callback calls
 * ts_get_current_angle_of_illumination_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_current_angle_of_illumination_async(const char *light_id,
                                                           GCancellable *cancellable,
                                                           GAsyncReadyCallback callback,
                                                           gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_current_angle_of_illumination_finish:
 * @result: the #GAsyncResult that the callback got
 * @angle: (out): the current angle
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_current_angle_of_illumination_async(), with the outcome and outputs of
 * ts_get_current_angle_of_illumination().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_current_angle_of_illumination_finish(GAsyncResult *result, int *angle,
                                                                GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_manual_angle_of_illumination_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_manual_angle_of_illumination(); the callback calls
 * ts_get_manual_angle_of_illumination_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_manual_angle_of_illumination_async(const char *light_id,
                                                          GCancellable *cancellable,
                                                          GAsyncReadyCallback callback,
                                                          gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_manual_angle_of_illumination_finish:
 * @result: the #GAsyncResult that the callback got
 * @angle: (out): the manually set angle
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_manual_angle_of_illumination_async(), with the outcome and outputs of
 * ts_get_manual_angle_of_illumination().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_manual_angle_of_illumination_finish(GAsyncResult *result, int *angle,
                                                               GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_automatic_angle_of_illumination_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_automatic_angle_of_illumination(); the callback calls
 * ts_get_automatic_angle_of_illumination_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_automatic_angle_of_illumination_async(const char *light_id,
                                                             GCancellable *cancellable,
                                                             GAsyncReadyCallback callback,
                                                             gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_automatic_angle_of_illumination_finish:
 * @result: the #GAsyncResult that the callback got
 * @automatic: (out): whether the angle is automatic
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_automatic_angle_of_illumination_async(), with the outcome and outputs of
 * ts_get_automatic_angle_of_illumination().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_automatic_angle_of_illumination_finish(GAsyncResult *result,
                                                                  gboolean *automatic,
                                                                  GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_power_intensity_async:
 * @light_id: the light identifier
 * @intensity: the power intensity, sent unchanged
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_power_intensity(); the callback calls
 * ts_set_power_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_power_intensity_async(const char *light_id, gdouble intensity,
                                             GCancellable *cancellable,
                                             GAsyncReadyCallback callback,
                                             gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_power_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_power_intensity_async(), with the outcome and outputs of
 * ts_set_power_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_power_intensity_finish(GAsyncResult *result,
                                                  GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_valid_angle_of_views_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_valid_angle_of_views(); the callback calls
 * ts_get_valid_angle_of_views_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_valid_angle_of_views_async(const char *light_id, GCancellable *cancellable,
                                                  GAsyncReadyCallback callback,
                                                  gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_valid_angle_of_views_finish:
 * @result: the #GAsyncResult that the callback got
 * @ranges: (out) (element-type TarselRange) (transfer full): a new list of
 *   one #TarselRange
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_valid_angle_of_views_async(), with the outcome and outputs of
 * ts_get_valid_angle_of_views().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_valid_angle_of_views_finish(GAsyncResult *result, GList **ranges,
                                                       GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_valid_intensity_async:
 * @light_id: the light identifier
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_valid_intensity(); the callback calls
 * ts_get_valid_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_valid_intensity_async(const char *light_id, GCancellable *cancellable,
                                             GAsyncReadyCallback callback,
                                             gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_valid_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @ranges: (out) (element-type TarselRange) (transfer full): a new list of
 *   one #TarselRange
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_valid_intensity_async(), with the outcome and outputs of
 * ts_get_valid_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_valid_intensity_finish(GAsyncResult *result, GList **ranges,
                                                  GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_ir_cut_filter_available_async:
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_ir_cut_filter_available(); the callback calls
 * ts_get_ir_cut_filter_available_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_ir_cut_filter_available_async(GCancellable *cancellable,
                                                     GAsyncReadyCallback callback,
                                                     gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_ir_cut_filter_available_finish:
 * @result: the #GAsyncResult that the callback got
 * @available: (out): whether the device has an IR cut filter
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_ir_cut_filter_available_async(), with the outcome and outputs of
 * ts_get_ir_cut_filter_available().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_ir_cut_filter_available_finish(GAsyncResult *result, gboolean *available,
                                                          GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_day_async:
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_day(); the callback calls
 * ts_get_day_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_day_async(GCancellable *cancellable, GAsyncReadyCallback callback,
                                 gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_day_finish:
 * @result: the #GAsyncResult that the callback got
 * @day: (out): whether it is day
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_day_async(), with the outcome and outputs of ts_get_day().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_day_finish(GAsyncResult *result, gboolean *day,
                                      GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_number_of_lights_async:
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_number_of_lights(); the callback calls
 * ts_get_number_of_lights_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_number_of_lights_async(GCancellable *cancellable,
                                              GAsyncReadyCallback callback,
                                              gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_number_of_lights_finish:
 * @result: the #GAsyncResult that the callback got
 * @count: (out): the number of lights
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_number_of_lights_async(), with the outcome and outputs of
 * ts_get_number_of_lights().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_number_of_lights_finish(GAsyncResult *result, int *count,
                                                   GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_light_info_async: (skip)
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_light_info(); the callback calls
 * ts_get_light_info_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_light_info_async(GCancellable *cancellable, GAsyncReadyCallback callback,
                                        gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_light_info_finish: (skip)
 * @result: the #GAsyncResult that the callback got
 * @infos: (out) (array length=count) (transfer full): the new array, which
 *   the caller frees with `ts_get_light_info_free()`
 * @count: (out): the number of records in the array
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_light_info_async(), with the outcome and outputs of ts_get_light_info().
 *
 * Returns: %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_light_info_finish(GAsyncResult *result, TarselLightInfo **infos,
                                             int *count, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_light_info_list_async: (rename-to ts_get_light_info_async)
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_light_info_list(); the callback calls
 * ts_get_light_info_list_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_light_info_list_async(GCancellable *cancellable,
                                             GAsyncReadyCallback callback,
                                             gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_light_info_list_finish: (rename-to ts_get_light_info_finish)
 * @result: the #GAsyncResult that the callback got
 * @infos: (out) (element-type TarselLightInfo) (transfer full): a new list of
 *   the light groups, one record per group in the order of the groups'
 *   indexes
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_light_info_list_async(), with the outcome and outputs of
 * ts_get_light_info_list().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_get_light_info_list_finish(GAsyncResult *result, GList **infos,
                                                  GError **error) TARSEL_NOEXCEPT;

/**
 * ts_get_service_capability_async:
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_get_service_capability(); the callback calls
 * ts_get_service_capability_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_get_service_capability_async(GCancellable *cancellable,
                                                GAsyncReadyCallback callback,
                                                gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_get_service_capability_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_get_service_capability_async(), which makes its seven reads at once. Its
 * @error is set only when the call was cancelled, or when @result is not one
 * of this function's or was finished already (%TARSEL_ERROR_INVALID_ARGUMENT).
 *
 * Returns: (type TarselCapability): the #TarselCapability bits, as
 *   ts_get_service_capability() gives them; 0 when cancelled or refused
 *
 * Since: 1.2
 */
TARSEL_API int ts_get_service_capability_finish(GAsyncResult *result,
                                                GError **error) TARSEL_NOEXCEPT;

/**
 * ts_activate_light_async:
 * @light_id: the light identifier
 * @activate: whether the light is activated
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_activate_light(); the callback calls
 * ts_activate_light_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_activate_light_async(const char *light_id, gboolean activate,
                                        GCancellable *cancellable, GAsyncReadyCallback callback,
                                        gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_activate_light_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_activate_light_async(), with the outcome and outputs of ts_activate_light().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_activate_light_finish(GAsyncResult *result, GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_intensity_async:
 * @light_id: the light identifier
 * @intensity: the manual intensity, sent unchanged
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_manual_intensity(); the callback calls
 * ts_set_manual_intensity_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_manual_intensity_async(const char *light_id, int intensity,
                                              GCancellable *cancellable,
                                              GAsyncReadyCallback callback,
                                              gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_intensity_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_manual_intensity_async(), with the outcome and outputs of
 * ts_set_manual_intensity().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_manual_intensity_finish(GAsyncResult *result,
                                                   GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_automatic_angle_of_illumination_async:
 * @light_id: the light identifier
 * @automatic: whether the angle is automatic
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_automatic_angle_of_illumination(); the callback calls
 * ts_set_automatic_angle_of_illumination_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_automatic_angle_of_illumination_async(const char *light_id,
                                                             gboolean automatic,
                                                             GCancellable *cancellable,
                                                             GAsyncReadyCallback callback,
                                                             gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_automatic_angle_of_illumination_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_automatic_angle_of_illumination_async(), with the outcome and outputs of
 * ts_set_automatic_angle_of_illumination().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_automatic_angle_of_illumination_finish(GAsyncResult *result,
                                                                  GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_angle_of_illumination_async:
 * @light_id: the light identifier
 * @angle: the manual angle, sent unchanged
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_manual_angle_of_illumination(); the callback calls
 * ts_set_manual_angle_of_illumination_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_manual_angle_of_illumination_async(const char *light_id, int angle,
                                                          GCancellable *cancellable,
                                                          GAsyncReadyCallback callback,
                                                          gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_manual_angle_of_illumination_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_manual_angle_of_illumination_async(), with the outcome and outputs of
 * ts_set_manual_angle_of_illumination().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_manual_angle_of_illumination_finish(GAsyncResult *result,
                                                               GError **error) TARSEL_NOEXCEPT;

/**
 * ts_set_sync_day_night_async:
 * @light_id: the light identifier
 * @sync: whether the light follows the day/night state
 * @cancellable: (nullable): a #GCancellable, or %NULL
 * @callback: (scope async) (nullable): called once the outcome is known
 * @user_data: (closure): data for @callback
 *
 * The asynchronous form of ts_set_sync_day_night(); the callback calls
 * ts_set_sync_day_night_finish().
 *
 * Since: 1.2
 */
TARSEL_API void ts_set_sync_day_night_async(const char *light_id, gboolean sync,
                                            GCancellable *cancellable, GAsyncReadyCallback callback,
                                            gpointer user_data) TARSEL_NOEXCEPT;

/**
 * ts_set_sync_day_night_finish:
 * @result: the #GAsyncResult that the callback got
 * @error: return location for an error, or %NULL
 *
 * Finishes ts_set_sync_day_night_async(), with the outcome and outputs of ts_set_sync_day_night().
 *
 * Returns: (skip): %TRUE on success, %FALSE on failure
 *
 * Since: 1.2
 */
TARSEL_API gboolean ts_set_sync_day_night_finish(GAsyncResult *result,
                                                 GError **error) TARSEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TARSEL_H */
