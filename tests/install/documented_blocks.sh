# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# shellcheck shell=bash
# Sourced by the checks that run a page's commands as written.

# blocks FILE MARK: the sh blocks of FILE that follow a line "<!-- MARK ...".
blocks() {
  awk -v mark="<!-- $2" 'index($0, mark) == 1 { marked = 1; next }
       marked && /^```sh$/ { inside = 1; next }
       inside && /^```$/ { inside = 0; marked = 0; next }
       inside { print }' "$1"
}
