// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "public_layout.h"

const tarsel_layout_fact tarsel_c_layout[] = {TARSEL_PUBLIC_LAYOUT(TARSEL_LAYOUT_ENTRY)};
const size_t tarsel_c_layout_size = sizeof tarsel_c_layout / sizeof tarsel_c_layout[0];
