// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* A small shared object whose one function takes every type of the public
 * header, so that its ABI description holds their layouts and the values of
 * the enumerations, including those no function of the library names
 * (TarselError, TarselCapability, TarselRange). */
#include "tarsel.h"

TARSEL_API void tarsel_abi_public_types(const TarselRange *range, const TarselLightInfo *info,
                                        TarselError error, TarselIntensityType type,
                                        TarselCapability capability);

void tarsel_abi_public_types(const TarselRange *range, const TarselLightInfo *info,
                             TarselError error, TarselIntensityType type,
                             TarselCapability capability) {
  (void)range;
  (void)info;
  (void)error;
  (void)type;
  (void)capability;
}
