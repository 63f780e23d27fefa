# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# The project's one version number. The library, its generated version
# header, the pkg-config and CMake package files and the reference take it
# from here. A new exported function raises the minor version.
set(TARSEL_VERSION 1.2.0)

# Where the project lives. Placeholders until it has a public home: the
# reference, the pkg-config file and the packaging examples take them from
# here, and the packaging check holds debian/ and packaging/ to them.
set(TARSEL_HOMEPAGE "https://tarsel.example.org")
set(TARSEL_SOURCE_URL "https://git.example.org/libtarsel")
# The oldest GLib the tree supports. The library, the tool and the simulator
# need 2.68 (g_memdup2, g_spawn_async_with_pipes_and_fds), the tests 2.70
# (g_spawn_check_wait_status); one number holds for all.
set(TARSEL_GLIB_MIN_VERSION 2.70)

# Holds the code of the calling directory and below to that GLib: a newer
# function is a compile error, not a surprise on an older system.
macro(tarsel_hold_to_glib_minimum)
  string(REPLACE "." "_" tarsel_glib_macro "GLIB_VERSION_${TARSEL_GLIB_MIN_VERSION}")
  add_compile_definitions(GLIB_VERSION_MIN_REQUIRED=${tarsel_glib_macro}
                          GLIB_VERSION_MAX_ALLOWED=${tarsel_glib_macro})
endmacro()

# Writes tarsel-version.h, the header that tarsel.h includes, into
# `directory`.
function(tarsel_write_version_header directory)
  string(REPLACE "." ";" parts "${TARSEL_VERSION}")
  list(GET parts 0 TARSEL_VERSION_MAJOR)
  list(GET parts 1 TARSEL_VERSION_MINOR)
  list(GET parts 2 TARSEL_VERSION_MICRO)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../include/tarsel-version.h.in
                 ${directory}/tarsel-version.h @ONLY)
endfunction()
