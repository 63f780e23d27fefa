#!/bin/sh
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs an example against the simulator with the device of device.ini, then
# reads back every light's state, and compares both with expected.txt: what
# the example printed and what it left on the device.
# Usage: check_example.sh TARSEL_SIM TARSELCTL COMMAND [ARGS...]
# In a cross build TARSEL_TEST_EMULATOR runs the simulator and the tool.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/expected.txt
sim=$1 tarselctl=$2
shift 2
emulator=${TARSEL_TEST_EMULATOR:-}
export TARSELCTL="$tarselctl" EMULATOR="$emulator"
actual=$($emulator "$sim" run --device "$here/device.ini" -- sh -ec '
  "$@"
  $EMULATOR "$TARSELCTL" --json list | jq -r ".lights[].light" | while read -r light; do
    $EMULATOR "$TARSELCTL" --json show "$light" |
      jq -r "\"state \(.light): on \(.on), intensity \(.intensity), manual \(.manual_intensity)\""
  done' example "$@")
if [ "$actual" != "$(cat "$expected")" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$(cat "$expected")" "$actual" >&2
  exit 1
fi
