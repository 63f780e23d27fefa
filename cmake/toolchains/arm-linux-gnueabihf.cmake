# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# 32-bit ARM with hardware floating point (Debian's armhf).
set(tarsel_cross_triplet arm-linux-gnueabihf)
set(tarsel_cross_processor armv7l)
set(tarsel_cross_emulator /usr/bin/qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_multiarch.cmake)
# GCC notes on every std::vector iterator passed by value that GCC 7.1
# changed how such arguments are passed. Everything here, the libraries it
# links included, is built by one compiler, and no C++ type crosses the
# library's C interface.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
