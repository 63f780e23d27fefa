#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Usage: check_man_versions.sh VERSION PAGE...
# Each manual page, compressed or not, names VERSION on its title line and
# no other version, nor a placeholder left over from its template.
set -euo pipefail
version=$1
shift
(($#)) || { echo "no manual pages to check" >&2; exit 1; }
for page in "$@"; do
  text=$(zcat -f "$page")
  named=$({ grep -o '[0-9]\+\.[0-9]\+\.[0-9]\+\|@[A-Z_]*@' <<<"$text" || true; } | sort -u)
  if ! grep -q "^\.TH [^ ]* [0-9] \"[^\"]*\" \"libtarsel $version\"" <<<"$text" ||
    [[ $named != "$version" ]]; then
    echo "$page does not name the version $version alone:" >&2
    grep -n '^\.TH\|[0-9]\.[0-9]\|@' <<<"$text" >&2
    exit 1
  fi
done
