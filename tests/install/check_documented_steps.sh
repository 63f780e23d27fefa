#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs the install steps of the reference's install page as written: a fresh
# build configured with a scratch prefix, installed there, a C program built
# against the prefix and the C and Python examples run from it against the
# simulator. The README must state the same steps.
# Usage: check_documented_steps.sh PAGE PAGE_TEMPLATE README SOURCE_DIR SCRATCH PYTHON
set -euo pipefail
page=$1 template=$2 readme=$3 source_dir=$4 scratch=$5 python=$6

# The sh blocks that follow a line "<!-- install-steps ... -->".
steps() {
  awk '/^<!-- install-steps/ { marked = 1; next }
       marked && /^```sh$/ { inside = 1; next }
       inside && /^```$/ { inside = 0; marked = 0; next }
       inside { print }' "$1"
}

documented=$(steps "$page")
[[ $(grep -c '^cmake --install' <<<"$documented") == 1 ]] ||
  { echo "no install steps found in $page" >&2; exit 1; }
if ! diff <(steps "$template" |
  sed 's|@CMAKE_INSTALL_LIBDIR@|lib|g; s|@TARSEL_PYTHON_SITE_DIR@|lib/python3/dist-packages|g') <(steps "$readme") >&2; then
  echo "the README's install steps differ from the reference's ($template)" >&2
  exit 1
fi

rm -rf "$scratch"
mkdir -p "$scratch/interpreter"
ln -s "$source_dir" "$scratch/libtarsel"
# The page says python3; here that is the interpreter that has gi.
ln -s "$python" "$scratch/interpreter/python3"
unset GI_TYPELIB_PATH LD_LIBRARY_PATH PKG_CONFIG_PATH PYTHONPATH
# And, with the same settings, Python finds the library's override.
override_check='python3 -c "import gi; gi.require_version(\"Tarsel\", \"1.0\")
from gi.repository import Tarsel
assert Tarsel.LightInfo.__module__ == \"gi.overrides.Tarsel\", Tarsel.LightInfo.__module__"'
output=$(cd "$scratch" && PREFIX="$scratch/prefix" PATH="$scratch/interpreter:$PATH" \
  bash -euo pipefail -c "$documented"$'\n'"$override_check" 2>&1) ||
  { echo "$output" >&2; exit 1; }
echo "$output" | tail -n 8

# The C and the Python example each printed the job's last line.
[[ $(grep -c '^led0 LEDs: 10 100 100 100 100 100 100 100$' <<<"$output") == 2 ]] ||
  { echo "the examples did not both finish their job" >&2; exit 1; }
