#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Only ts_* and tarsel_* may leave the library (the version node aside).
set -euo pipefail
library=$1
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ $soname == libtarsel.so.1 ]] || { echo "unexpected SONAME '$soname'" >&2; exit 1; }
symbols=$(nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }')
stray=$(grep -Ev '^(ts|tarsel)_' <<<"$symbols" || true)
if [[ -n $stray ]]; then
  echo "symbols exported beyond ts_* and tarsel_*:" >&2
  echo "$stray" >&2
  exit 1
fi
echo "$(wc -l <<<"$symbols") exported symbols, all ts_* or tarsel_*"
