# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Writes OUTPUT, a header that holds the text of INPUT as the raw string
# literal NAME, so the program carries its introspection data with it.
file(READ ${INPUT} content)
get_filename_component(input_name ${INPUT} NAME)
file(WRITE ${OUTPUT}
  "// Generated from ${input_name}; edit that file instead.\n"
  "#pragma once\n\n"
  "namespace tarsel::sim {\n"
  "inline constexpr const char ${NAME}[] = R\"xml(${content})xml\";\n"
  "}  // namespace tarsel::sim\n")
