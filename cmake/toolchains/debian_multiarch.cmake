# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Cross builds with Debian's cross compilers and the target's packages
# installed beside the host's (multiarch): no sysroot, the libraries are in
# /usr/lib/<triplet>, the target's pkg-config files are read by
# <triplet>-pkg-config. Programs of the build run under qemu user-mode
# emulation, started through CMAKE_CROSSCOMPILING_EMULATOR and nothing
# registered with the kernel.
#
# Included by the per-target files beside this one, which set
# tarsel_cross_triplet, tarsel_cross_processor and tarsel_cross_emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${tarsel_cross_processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${tarsel_cross_triplet})

set(CMAKE_C_COMPILER ${tarsel_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${tarsel_cross_triplet}-g++)
set(PKG_CONFIG_EXECUTABLE ${tarsel_cross_triplet}-pkg-config CACHE FILEPATH "pkg-config of the target")
set(CMAKE_CROSSCOMPILING_EMULATOR ${tarsel_cross_emulator})

# Programs the build runs (dbus-daemon for the tests, cmake, the shell) are
# the host's; libraries, headers and packages are searched for the target's
# architecture through CMAKE_LIBRARY_ARCHITECTURE.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
