#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs the install steps of the reference's install page as written: a fresh
# build configured with a scratch prefix, installed there, a C program built
# against the prefix and the C and Python examples run from it against the
# simulator; with LANGUAGES_PAGE, the Vala example built and run with that
# page's command. Then the Python example once more with only the two
# settings the page gives for /usr/local, the scratch prefix in its place
# (LD_LIBRARY_PATH standing for ldconfig), from a virtual environment made
# as the page says. The README must state the same steps and settings.
# Usage: check_documented_steps.sh PAGE PAGE_TEMPLATE README SOURCE_DIR SCRATCH PYTHON
#          [LANGUAGES_PAGE]
set -euo pipefail
page=$1 template=$2 readme=$3 source_dir=$4 scratch=$5 python=$6 languages_page=${7:-}

# shellcheck source=documented_blocks.sh
source "$(dirname "${BASH_SOURCE[0]}")/documented_blocks.sh"

documented=$(blocks "$page" install-steps)
[[ $(grep -c '^cmake --install' <<<"$documented") == 1 ]] ||
  { echo "no install steps found in $page" >&2; exit 1; }
usr_local=$(blocks "$page" usr-local-settings)
[[ $(grep -c '^export' <<<"$usr_local") == 2 ]] ||
  { echo "not two settings for /usr/local in $page" >&2; exit 1; }
for mark in install-steps usr-local-settings; do
  if ! diff <(blocks "$template" "$mark" |
    sed 's|@CMAKE_INSTALL_LIBDIR@|lib|g; s|@TARSEL_PYTHON_SITE_DIR@|lib/python3/dist-packages|g') \
    <(blocks "$readme" "$mark") >&2; then
    echo "the README's $mark differ from the reference's ($template)" >&2
    exit 1
  fi
done
examples_run=2
if [[ -n $languages_page ]]; then
  vala_steps=$(blocks "$languages_page" vala-steps)
  [[ $vala_steps == valac* ]] || { echo "no valac command found in $languages_page" >&2; exit 1; }
  documented+=$'\n'$vala_steps
  examples_run=3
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

# Each example printed the job's last line.
finished() { grep -c '^led0 LEDs: 10 100 100 100 100 100 100 100$' <<<"$1" || true; }
[[ $(finished "$output") == "$examples_run" ]] ||
  { echo "not all $examples_run examples finished their job" >&2; exit 1; }

# /usr/local's two settings, for the scratch prefix, are all that Python
# needs besides the loader's path (the typelib and the override found),
# also from a virtual environment that sees the system's packages.
"$python" -m venv --without-pip --system-site-packages "$scratch/venv"
output=$(cd "$scratch" && unset PYTHONPATH GI_TYPELIB_PATH &&
  eval "${usr_local//\/usr\/local/$scratch/prefix}" &&
  export LD_LIBRARY_PATH="$scratch/prefix/lib" PATH="$scratch/venv/bin:$PATH" &&
  eval "$override_check" && prefix/bin/tarsel-sim run -- python3 libtarsel/examples/ir_lights.py 2>&1) ||
  { echo "$output" >&2; exit 1; }
[[ $(finished "$output") == 1 ]] ||
  { echo "the Python example did not finish its job with the /usr/local settings" >&2; exit 1; }
