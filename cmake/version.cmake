# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# The project's one version number. The library, its generated version
# header, the pkg-config and CMake package files and the reference take it
# from here. A new exported function raises the minor version.
set(TARSEL_VERSION 1.1.0)

# Where the project lives. Placeholders until it has a public home: the
# reference, the pkg-config file and the packaging examples take them from
# here, and the packaging check holds debian/ and packaging/ to them.
set(TARSEL_HOMEPAGE "https://tarsel.example.org")
set(TARSEL_SOURCE_URL "https://git.example.org/libtarsel")
# The oldest GLib the tree is held to (GLIB_VERSION_MIN_REQUIRED and
# GLIB_VERSION_MAX_ALLOWED).
set(TARSEL_GLIB_MIN_VERSION 2.70)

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
