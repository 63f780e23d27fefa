# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# 64-bit ARM (Debian's arm64).
set(tarsel_cross_triplet aarch64-linux-gnu)
set(tarsel_cross_processor aarch64)
set(tarsel_cross_emulator /usr/bin/qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_multiarch.cmake)
