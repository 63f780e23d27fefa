// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* The layout of the public header's types as a table, built once by a C and
 * once by a C++ translation unit: both must agree on every architecture.
 * Enumerations are compared by size and alignment only; C gives
 * TarselIntensityType an unsigned type, C++ an int base, which are passed
 * alike. */
#ifndef TARSEL_PUBLIC_LAYOUT_H
#define TARSEL_PUBLIC_LAYOUT_H

#include <stddef.h>

#include "tarsel.h"

#define TARSEL_TYPE_FACTS(FACT, type) FACT(sizeof(type)) FACT(__alignof__(type))
#define TARSEL_MEMBER_FACT(FACT, type, member) FACT(offsetof(type, member))

#define TARSEL_PUBLIC_LAYOUT(FACT)                                           \
  TARSEL_TYPE_FACTS(FACT, TarselError)                                       \
  TARSEL_TYPE_FACTS(FACT, TarselIntensityType)                               \
  TARSEL_TYPE_FACTS(FACT, TarselCapability)                                  \
  TARSEL_TYPE_FACTS(FACT, TarselRange)                                       \
  TARSEL_MEMBER_FACT(FACT, TarselRange, lower)                               \
  TARSEL_MEMBER_FACT(FACT, TarselRange, upper)                               \
  TARSEL_TYPE_FACTS(FACT, TarselLightInfo)                                   \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, light_id)                        \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, type)                            \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, enabled)                         \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, sync_day_night)                  \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, state)                           \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, automatic_intensity)             \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, automatic_angle_of_illumination) \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, number_of_leds)                  \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, error)                           \
  TARSEL_MEMBER_FACT(FACT, TarselLightInfo, message)

typedef struct {
  const char *what;
  size_t value;
} tarsel_layout_fact;

#define TARSEL_LAYOUT_ENTRY(expression) {#expression, expression},

#ifdef __cplusplus
extern "C" {
#endif
/* The table as the C compiler sees it (public_layout_c.c). */
extern const tarsel_layout_fact tarsel_c_layout[];
extern const size_t tarsel_c_layout_size;
#ifdef __cplusplus
}
#endif

#endif
