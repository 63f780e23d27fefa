#!/bin/sh
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs a watch example against the simulator's built-in device and compares
# what it prints with watch_steps.txt. A line "$ sim ARGS" or "$ ctl ARGS"
# there is a change, made with tarsel-sim or tarselctl once the example has
# printed every line above it; the example is told to end after as many
# changes as the lines below the first change.
# Usage: check_watch.sh TARSEL_SIM TARSELCTL COMMAND [ARGS...]
# In a cross build TARSEL_TEST_EMULATOR runs the simulator and the tool.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
sim=$1 tarselctl=$2
shift 2
expected=$here/watch_steps.txt
emulator=${TARSEL_TEST_EMULATOR:-}
changes=$(sed -n '/^\$ /,$p' "$expected" | grep -vc '^\$ ')
export SIM="$sim" TARSELCTL="$tarselctl" EMULATOR="$emulator" EXPECTED="$expected"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A hang guard only: a change comes within one interval (5 s).
export PRINTED="$scratch/printed" STEP_LIMIT=120
# There before the example starts, so that it is never read before it exists.
: >"$PRINTED"
$emulator "$sim" run -- sh -ec '
  "$@" >"$PRINTED" &
  example=$!
  # Waits until the example has printed LINES lines (it may not end before).
  printed() {
    waited=0
    while [ "$(wc -l <"$PRINTED")" -lt "$1" ]; do
      kill -0 "$example" 2>/dev/null || { echo "the example ended early" >&2; return 1; }
      [ "$waited" -lt $((STEP_LIMIT * 20)) ] || { echo "no line $1 in ${STEP_LIMIT} s" >&2; return 1; }
      sleep 0.05
      waited=$((waited + 1))
    done
  }
  lines=0
  while IFS= read -r line; do
    case $line in
      "\$ sim "*) printed "$lines" || break; $EMULATOR "$SIM" ${line#\$ sim } ;;
      "\$ ctl "*) printed "$lines" || break; $EMULATOR "$TARSELCTL" ${line#\$ ctl } >/dev/null ;;
      *) lines=$((lines + 1)) ;;
    esac
  done <"$EXPECTED"
  printed "$lines" || kill "$example" 2>/dev/null || true
  wait "$example"' example "$@" "$changes" || status=$?
if ! grep -v '^\$ ' "$expected" | cmp -s - "$PRINTED"; then
  printf 'expected:\n%s\ngot:\n%s\n' "$(grep -v '^\$ ' "$expected")" "$(cat "$PRINTED")" >&2
  exit 1
fi
exit "${status:-0}"
