#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Usage: check_debian_symbols.sh VERSION_SCRIPT SYMBOLS_FILE
# The symbols file must list exactly the version script's global symbols and
# its nodes, each at the release of its node (TARSEL_1 → 1.0, TARSEL_1.1 →
# 1.1), so that the packages' dependencies follow what a program uses.
set -euo pipefail
map=$1 symbols=$2

expected=$(awk '
  /^[A-Z0-9_.]+ *\{/ { node = $1; scope = ""; sub(/^TARSEL_/, "", $1); release = $1
                       if (release !~ /\./) release = release ".0"
                       print node "@" node " " release; next }
  /global:/ { scope = "global"; next }
  /local:/ { scope = "local"; next }
  /^\}/ { scope = ""; next }
  scope == "global" && /^[ \t]*[a-z_][a-z0-9_]*;/ { gsub(/[ \t;]/, ""); print $0 "@" node " " release }
' "$map" | sort)
listed=$(sed -n 's/^ \([^ ]*@[^ ]* [^ ]*\).*/\1/p' "$symbols" | sort)

if [[ $expected != "$listed" ]]; then
  echo "$symbols differs from $map (- version script, + symbols file):" >&2
  diff <(echo "$expected") <(echo "$listed") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2
  exit 1
fi
echo "$(wc -l <<<"$expected") symbols and nodes listed alike in $(basename "$map") and $(basename "$symbols")"
