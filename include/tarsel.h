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
 *  - Each call opens its own D-Bus proxy, makes one or two synchronous calls
 *    and releases everything before it returns; nothing is kept between
 *    calls. Any thread may call any function at any time. A call blocks
 *    until the service answers or the bus's default timeout of 25 s runs
 *    out, for each bus call it makes; connecting to the bus and creating its
 *    proxies take at most 25 s more in all (50 s if the bus stalls within
 *    GLib's connection handshake; the call then gives up). Whatever the bus
 *    and the services do, a function that makes n bus calls returns within
 *    (n + 1) x 25 s: 50 s for most, 75 s for ts_get_number_of_lights(),
 *    200 s for ts_get_service_capability(). The one wait without a bound is
 *    for a system-bus connection that the program's own code is setting up
 *    at that moment, on another thread, without a time limit.
 *  - Memory handed to the caller comes from GLib's allocator: strings and
 *    integer arrays are freed with g_free(), range lists with
 *    g_list_free_full(list, ts_free_range_list_elem) and inventory arrays
 *    with ts_get_light_info_free().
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
 *    standard output; install a handler to route them elsewhere.
 */
#ifndef TARSEL_H
#define TARSEL_H

#include <gio/gio.h>
#include <glib.h>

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
#define TARSEL_ERROR (g_quark_from_static_string("tarsel-error-quark"))

/* Codes of TARSEL_ERROR; each has one fixed message, see
 * tarsel_get_error_message(). */
typedef enum {
  TARSEL_ERROR_INVALID_ARGUMENT = 1,       /* "Unexpected argument value" */
  TARSEL_ERROR_PROXY = 2,                  /* "Failure to obtain proxy object" */
  TARSEL_ERROR_NOT_SUPPORTED = 3,          /* "Feature not supported" */
  TARSEL_ERROR_INVALID_LIGHT_ID = 4,       /* "Invalid light identifier" */
  TARSEL_ERROR_INVALID_INTENSITY = 5,      /* "Invalid intensity value" */
  TARSEL_ERROR_INVALID_INTENSITY_TYPE = 6, /* "Invalid intensity type" */
  TARSEL_ERROR_INVALID_ANGLE = 7,          /* "Invalid angle of illumination value" */
  TARSEL_ERROR_NO_CARD = 8,                /* "No card detected" */
  TARSEL_ERROR_WRONG_POE_CLASS = 9,        /* "Wrong POE class" */
  TARSEL_ERROR_INTERNAL = 10               /* "Unspecified internal error" */
} TarselError;

/* Which of a LED's two intensities a call applies to. Callers may pass any
 * int; values other than these two are refused. C++ gets the enumeration an
 * int base so that such values are defined there too. */
#ifdef __cplusplus
#define TARSEL_INT_ENUM enum : int
#else
#define TARSEL_INT_ENUM enum
#endif
typedef TARSEL_INT_ENUM {
  TARSEL_INTENSITY_MANUAL = 0,   /* sent as "manual" */
  TARSEL_INTENSITY_AUTOMATIC = 1 /* sent as "automatic" */
} TarselIntensityType;

/* One valid range, the two numbers in the order the service sends them. */
typedef struct {
  int lower;
  int upper;
} TarselRange;

/* Bits of ts_get_service_capability(); a set bit means available. */
typedef enum {
  TARSEL_CAP_AUTOMATIC_INTENSITY = 0x01,
  TARSEL_CAP_MANUAL_INTENSITY = 0x02,
  TARSEL_CAP_INTENSITY = 0x04,
  TARSEL_CAP_INDIVIDUAL_LED_INTENSITY = 0x08,
  TARSEL_CAP_MANUAL_ANGLE_OF_ILLUMINATION = 0x10,
  TARSEL_CAP_AUTOMATIC_ANGLE_OF_ILLUMINATION = 0x20,
  TARSEL_CAP_SYNC_DAY_NIGHT = 0x40
} TarselCapability;

/* ---- Errors and identifiers ------------------------------------------- */

/* Returns 1 if light_id is a valid light identifier, else 0 (no error is
 * set). On success, when number_part is not NULL, stores there a pointer into
 * light_id at the first character after "led" (no copy). On failure
 * number_part is left untouched. */
TARSEL_API int tarsel_validate_light_id(const char *light_id,
                                        const char **number_part) TARSEL_NOEXCEPT;

/* Records the TARSEL_ERROR error of the given code with its fixed message.
 * Nothing happens when error is NULL or already holds an error. A code outside
 * 1 to 10 records that code with the message of TARSEL_ERROR_INTERNAL. */
TARSEL_API void tarsel_set_error(GError **error, int code) TARSEL_NOEXCEPT;

/* Returns the fixed message of a code, or "Unexpected error code" for a value
 * outside 1 to 10. Static text: never NULL, never to be freed. */
TARSEL_API const char *tarsel_get_error_message(int code) TARSEL_NOEXCEPT;

/* The same as tarsel_get_error_message(). */
TARSEL_API const char *ts_get_error_message(int code) TARSEL_NOEXCEPT;

/* ---- Intensity of a whole light ---------------------------------------- */

/* Sets the light's intensity; the value is sent unchanged. */
TARSEL_API int ts_set_intensity(const char *light_id, int intensity,
                                GError **error) TARSEL_NOEXCEPT;

/* Reads the light's intensity into *intensity. */
TARSEL_API int ts_get_intensity(const char *light_id, int *intensity,
                                GError **error) TARSEL_NOEXCEPT;

/* ---- Per-light settings and status ------------------------------------ */

/* Flags passed in are sent as D-Bus booleans; any non-zero value is true.
 * Boolean outputs receive 0 or 1; integer outputs the service's int32 as is. */

/* Switches the light's manual on state. */
TARSEL_API int ts_set_manual_on(const char *light_id, gboolean on, GError **error) TARSEL_NOEXCEPT;

/* Enables or disables the light. */
TARSEL_API int ts_set_enabled(const char *light_id, gboolean enabled,
                              GError **error) TARSEL_NOEXCEPT;

/* Reads whether the light is enabled. */
TARSEL_API int ts_get_enabled(const char *light_id, gboolean *enabled,
                              GError **error) TARSEL_NOEXCEPT;

/* Reads the light's day/night synchronisation (property SyncDayNight). */
TARSEL_API int ts_get_sync_day_night(const char *light_id, gboolean *sync,
                                     GError **error) TARSEL_NOEXCEPT;

/* Reads the light's manually set intensity. Set it with
 * ts_set_manual_intensity(). */
TARSEL_API int ts_get_manual_intensity(const char *light_id, int *intensity,
                                       GError **error) TARSEL_NOEXCEPT;

/* Reads the number of LEDs of the light. */
TARSEL_API int ts_get_number_of_leds(const char *light_id, int *count,
                                     GError **error) TARSEL_NOEXCEPT;

/* Switches the light's automatic intensity on or off. */
TARSEL_API int ts_set_automatic_intensity(const char *light_id, gboolean automatic,
                                          GError **error) TARSEL_NOEXCEPT;

/* Reads whether the light's intensity is automatic. */
TARSEL_API int ts_get_automatic_intensity(const char *light_id, gboolean *automatic,
                                          GError **error) TARSEL_NOEXCEPT;

/* Reads whether the light uses the day/night state (property UseDayNight). */
TARSEL_API int ts_get_use_day_night(const char *light_id, gboolean *use_day_night,
                                    GError **error) TARSEL_NOEXCEPT;

/* Enables or disables day/night synchronisation (method
 * SetEnableSyncDayNight). */
TARSEL_API int ts_set_enable_sync_day_night(const char *light_id, gboolean enable,
                                            GError **error) TARSEL_NOEXCEPT;

/* Reads whether day/night synchronisation is enabled (method
 * GetEnableSyncDayNight). */
TARSEL_API int ts_get_enable_sync_day_night(const char *light_id, gboolean *enable,
                                            GError **error) TARSEL_NOEXCEPT;

/* Reads the light's LED type. On success *type is a new string that the
 * caller frees with g_free(). Exception to the output rule: when the reply's
 * first element is not text (a string, object path or signature), *type is
 * set to NULL and TARSEL_ERROR_INTERNAL is returned; a reply without an
 * element gives TARSEL_ERROR_INTERNAL and leaves *type untouched. */
TARSEL_API int ts_get_led_type(const char *light_id, char **type, GError **error) TARSEL_NOEXCEPT;

/* Reads the light's status. */
TARSEL_API int ts_get_light_status(const char *light_id, gboolean *status,
                                   GError **error) TARSEL_NOEXCEPT;

/* ---- Individual LED intensities ---------------------------------------- */

/* The type is checked before the light identifier: a value other than
 * TARSEL_INTENSITY_MANUAL or TARSEL_INTENSITY_AUTOMATIC gives
 * TARSEL_ERROR_INVALID_INTENSITY_TYPE and nothing is sent. LED indexes and
 * intensities are sent unchanged. */

/* Sets the intensity of LED led_index of the light. */
TARSEL_API int ts_set_individual_led_intensity(const char *light_id, int led_index, int intensity,
                                               TarselIntensityType type,
                                               GError **error) TARSEL_NOEXCEPT;

/* Reads the intensity of LED led_index of the light into *intensity. */
TARSEL_API int ts_get_individual_led_intensity(const char *light_id, int led_index, int *intensity,
                                               TarselIntensityType type,
                                               GError **error) TARSEL_NOEXCEPT;

/* Sets the intensities of the light's LEDs from the count values at
 * intensities (only read; element i goes to LED i). A NULL array or a count
 * of 0 or less gives TARSEL_ERROR_INVALID_ARGUMENT. */
TARSEL_API int ts_set_individual_led_intensities(const char *light_id, const int *intensities,
                                                 int count, TarselIntensityType type,
                                                 GError **error) TARSEL_NOEXCEPT;

/* Reads the intensities of all the light's LEDs. On success *intensities is
 * a new array of *count values that the caller frees with g_free().
 * Exception to the output rule: once the reply's array is read, *count holds
 * its length on every path (0 for an empty array, which is an error); on
 * every failure the caller owns nothing (*intensities is untouched or NULL). */
TARSEL_API int ts_get_individual_led_intensities(const char *light_id, int **intensities,
                                                 int *count, TarselIntensityType type,
                                                 GError **error) TARSEL_NOEXCEPT;

/* ---- Angle of illumination, power intensity and valid ranges ----------- */

/* Changes the light's angle of illumination; the angle is sent unchanged. */
TARSEL_API int ts_change_angle_of_illumination(const char *light_id, int angle,
                                               GError **error) TARSEL_NOEXCEPT;

/* Reads the light's current angle of illumination. */
TARSEL_API int ts_get_current_angle_of_illumination(const char *light_id, int *angle,
                                                    GError **error) TARSEL_NOEXCEPT;

/* Reads the light's manually set angle of illumination. Set it with
 * ts_set_manual_angle_of_illumination(). */
TARSEL_API int ts_get_manual_angle_of_illumination(const char *light_id, int *angle,
                                                   GError **error) TARSEL_NOEXCEPT;

/* Reads whether the light's angle of illumination is automatic. Set it with
 * ts_set_automatic_angle_of_illumination(). */
TARSEL_API int ts_get_automatic_angle_of_illumination(const char *light_id, gboolean *automatic,
                                                      GError **error) TARSEL_NOEXCEPT;

/* Sets the light's power intensity (a D-Bus double, unrelated to the int
 * intensity of ts_set_intensity()). */
TARSEL_API int ts_set_power_intensity(const char *light_id, gdouble intensity,
                                      GError **error) TARSEL_NOEXCEPT;

/* Reads the light's valid range of angle of view. On success *ranges is
 * overwritten (not freed) with a new list of one TarselRange, which the
 * caller frees with g_list_free_full(list, ts_free_range_list_elem). */
TARSEL_API int ts_get_valid_angle_of_views(const char *light_id, GList **ranges,
                                           GError **error) TARSEL_NOEXCEPT;

/* Reads the light's valid intensity range; ownership as
 * ts_get_valid_angle_of_views(). */
TARSEL_API int ts_get_valid_intensity(const char *light_id, GList **ranges,
                                      GError **error) TARSEL_NOEXCEPT;

/* Frees one TarselRange of a range list; NULL is allowed. */
TARSEL_API void ts_free_range_list_elem(gpointer range) TARSEL_NOEXCEPT;

/* ---- Device-wide state and number of lights ---------------------------- */

/* Reads whether the device has an IR cut filter. */
TARSEL_API int ts_get_ir_cut_filter_available(gboolean *available, GError **error) TARSEL_NOEXCEPT;

/* Reads whether it is day. */
TARSEL_API int ts_get_day(gboolean *day, GError **error) TARSEL_NOEXCEPT;

/* Reads the number of lights: 0 without a light card, else the service's
 * number. Exception to the output rule: *count is written on failure too,
 * -1 when the card state could not be read and 0 when a later step failed;
 * go by the result, not by the count. */
TARSEL_API int ts_get_number_of_lights(int *count, GError **error) TARSEL_NOEXCEPT;

/* ---- Light inventory ---------------------------------------------------- */

/* One light group of the inventory. The two texts belong to the array that
 * holds the record and are freed with it by ts_get_light_info_free(); message
 * is static text of the library and is never freed. A group that could not be
 * read completely has error 1 and the message of the first step that failed;
 * the members filled before that step keep their values, the others are NULL
 * or 0. */
typedef struct {
  char *light_id;                      /* "led" followed by the group's number */
  char *type;                          /* type of the light, at most 63 characters */
  int enabled;                         /* 0 or 1 */
  int sync_day_night;                  /* 0 or 1 */
  int state;                           /* 0 or 1 */
  int automatic_intensity;             /* 0 or 1 */
  int automatic_angle_of_illumination; /* 0 or 1 */
  int number_of_leds;                  /* as the service reports it, unchecked */
  int error;                           /* 1 if the group was not read completely */
  const char *message;                 /* "" or why the group failed */
} TarselLightInfo;

/* Fetches every light group of the device in one call. On success stores
 * through *infos a new array of *count records, one per group in the order of
 * the groups' indexes, and returns 1 even when single groups are marked as
 * failed. The caller owns the array and its texts and releases them with
 * ts_get_light_info_free(*infos, *count). A device with no groups gives
 * success with *count 0 and *infos NULL. On failure returns 0 and the caller
 * owns nothing. *count is then written only when the service reported a
 * number of groups, which it holds (outside 0 to 10, or memory ran out), and
 * *infos only when memory for the array ran out (NULL). A NULL infos or count
 * is TARSEL_ERROR_INVALID_ARGUMENT; no proxy is TARSEL_ERROR_PROXY; a failed
 * call gives the service's error converted; a reply without a text, a text
 * without a usable number of groups, or a number outside 0 to 10 is
 * TARSEL_ERROR_INTERNAL. Every failure but a NULL infos or count, and every
 * failed group, writes a diagnostic line. */
TARSEL_API int ts_get_light_info(TarselLightInfo **infos, int *count,
                                 GError **error) TARSEL_NOEXCEPT;

/* Releases an array from ts_get_light_info() together with the texts of its
 * first count records; NULL texts are skipped, messages are not freed. Does
 * nothing when infos is NULL; a count of 0 or less frees the block alone. */
TARSEL_API void ts_get_light_info_free(TarselLightInfo *infos,
                                       int count) TARSEL_NOEXCEPT;

/* ---- Capability probe --------------------------------------------------- */

/* Probes the first light ("led0") with seven getters and returns the
 * TarselCapability bits of the features the service offers. A feature counts
 * as missing only when the service refuses it as not supported, for lack of
 * a light card or for a wrong PoE class; any other failure, an unreachable
 * service included, leaves it counted as present. Never fails. */
TARSEL_API int ts_get_service_capability(void) TARSEL_NOEXCEPT;

/* ---- Logic-service commands --------------------------------------------- */

/* Each sends the whole light identifier and the value unchanged to the logic
 * service. A malformed identifier, or one that is not valid UTF-8, gives
 * TARSEL_ERROR_INVALID_LIGHT_ID; a proxy that cannot be created
 * TARSEL_ERROR_PROXY. Any other error is the service's or the bus's own,
 * passed on unchanged (domain, code and message). */

/* Activates or deactivates the light. */
TARSEL_API int ts_activate_light(const char *light_id, gboolean activate,
                                 GError **error) TARSEL_NOEXCEPT;

/* Sets the light's manual intensity. */
TARSEL_API int ts_set_manual_intensity(const char *light_id, int intensity,
                                       GError **error) TARSEL_NOEXCEPT;

/* Switches the light's automatic angle-of-illumination mode. */
TARSEL_API int ts_set_automatic_angle_of_illumination(const char *light_id, gboolean automatic,
                                                      GError **error) TARSEL_NOEXCEPT;

/* Sets the light's manual angle of illumination. */
TARSEL_API int ts_set_manual_angle_of_illumination(const char *light_id, int angle,
                                                   GError **error) TARSEL_NOEXCEPT;

/* Ties the light to the day/night state or frees it from it. */
TARSEL_API int ts_set_sync_day_night(const char *light_id, gboolean sync,
                                     GError **error) TARSEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TARSEL_H */
