# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# The manual pages in man/ are templates that name the project's version as
# @PROJECT_VERSION@, so that no page lags behind the programs: each is
# written with it into the build tree, and that copy is installed.
function(tarsel_install_man_page page)
  set(written ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${written} @ONLY)
  string(REGEX MATCH "[0-9]+$" section ${page})
  install(FILES ${written} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
