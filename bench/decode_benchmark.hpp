// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Decoding the inventory text alone, without the bus.
#pragma once

namespace tarsel::bench {

void register_decode_benchmark();

}  // namespace tarsel::bench
