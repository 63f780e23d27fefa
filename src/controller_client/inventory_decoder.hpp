// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Decoding of the controller's inventory text into TarselLightInfo records,
// kept apart from the bus so that it can be tested and fuzzed on texts alone.
#pragma once

#include "tarsel.h"

namespace tarsel::internal {

// The most light groups an inventory text may describe (tags L00 to L09).
inline constexpr int max_light_groups = 10;

// Decodes `text`, which stays the caller's. infos and count must not be NULL.
// Returns 1 with *count and *infos set (NULL for a count of 0; otherwise an
// array that ts_get_light_info_free() releases), or 0 with
// TARSEL_ERROR_INTERNAL when the text yields no usable count of groups;
// *count then holds the count if one was read, and *infos is left alone
// unless the array could not be allocated (NULL). Groups that cannot be read
// are marked in their records and do not make the decoding fail.
int decode_light_inventory(const char* text, TarselLightInfo** infos, int* count, GError** error);

}  // namespace tarsel::internal
