# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# The project's one version number. The library, its generated version
# header, the pkg-config and CMake package files and the reference take it
# from here. A new exported function raises the minor version.
set(TARSEL_VERSION 1.2.0)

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
