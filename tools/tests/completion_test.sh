#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Drives tarselctl's bash completion through bash: commands, settings, values
# and options without any service, the lights of a running simulator, and a
# stalled bus, whose query must give up after a second.
# Usage: completion_test.sh TARSELCTL TARSEL_SIM COMPLETION_FILE
set -euo pipefail

if [[ ${1-} == --with-service ]]; then
  mode=with-service
  shift
else
  mode=outer
fi
tool=$1 simulator=$2 completion=$3
failures=0

# shellcheck source=../completion/tarselctl
source "$completion"

# The completions of a command line whose last word is being completed, sorted.
completions() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _tarselctl
  printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

sorted() {
  printf '%s\n' $1 | sort | xargs
}

expect() {
  local expected got
  expected=$(sorted "$1")
  shift
  got=$(completions "$@")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: completing '${*:2}': expected [$expected], got [$got]" >&2
    failures=$((failures + 1))
  fi
}

# The names a section of the tool's help lists, so that the completion cannot
# drift from the tool.
listed() {
  "$tool" help "${@:2}" | sed -n "/^$1/,/^\$/ s/^  \\([a-z-]*\\) .*/\\1/p" | xargs
}

# The field names that a command's help lists for --fields.
fields() {
  "$tool" help "$1" | sed -n '/^Fields/,/^$/ s/^  //p' | tr -d , | xargs
}

if [[ $mode == with-service ]]; then
  expect "led0 led1" "$tool" show ""
  expect "led0 led1" "$tool" show --fields type,leds ""
  expect "led0 led1" "$tool" --json get l
  expect "led0 led1" "$tool" monitor led0 ""
  expect "led0 led1" "$tool" monitor --count 1 --timeout 5 ""
  expect "led0 led1" "$tool" led ""
  expect "" "$tool" show led0 ""
  exit $((failures > 0))
fi

work=$(mktemp -d)
stalled_pid=
cleanup() {
  [[ -n $stalled_pid ]] && kill "$stalled_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The completion runs the tool it completes: here a wrapper that goes through
# the emulator of a cross build.
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${TARSEL_TEST_EMULATOR:-}" "$tool" >"$work/tarselctl"
chmod +x "$work/tarselctl"
tool=$work/tarselctl

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
export DBUS_SESSION_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS

commands=$(listed Commands)
[[ -n $commands ]] || { echo "FAIL: no commands in the tool's help" >&2; exit 1; }
expect "$commands" "$tool" ""
expect "status show set" "$tool" s
expect "--json --verbose --help --version" "$tool" --
expect "$(listed 'Settings of the' set)" "$tool" set led0 ""
expect "$(listed Settings: get)" "$tool" get led0 ""
expect "manual-on manual-intensity manual-angle" "$tool" set led0 manual-
expect "yes no" "$tool" set led0 enabled ""
expect "" "$tool" set led0 intensity ""
expect "$(listed Commands led)" "$tool" --json led led0 ""
expect "--automatic" "$tool" led led0 get --a
expect "--interval" "$tool" monitor --i
expect "--count" "$tool" monitor --c
expect "--timeout" "$tool" monitor led0 --t
for option in --interval --count --timeout; do
  expect "" "$tool" monitor $option ""
done
expect "$commands" "$tool" help ""
expect "$(listed 'Settings of the' set)" "$tool" help set ""
expect "" "$tool" show ""  # nobody to ask
for command in list show; do
  [[ -n $(fields $command) ]] || { echo "FAIL: no fields in the help of $command" >&2; exit 1; }
done
expect "$(fields list)" "$tool" list --fields ""
expect "$(fields show)" "$tool" show led0 --fields ""
expect "light,leds light,light" "$tool" list --fields light,l
expect "type,valid_angle type,valid_intensity" "$tool" --json show led0 --fields type,valid_
expect "--fields --terse --json --verbose --help" "$tool" list --
expect "--terse" "$tool" show led0 --fields type --t

# A bus that takes the connection and never answers.
/usr/bin/python3 -c '
import socket, sys, time
listener = socket.socket(socket.AF_UNIX)
listener.bind(sys.argv[1])
listener.listen(8)
time.sleep(120)
' "$work/stalled" &
stalled_pid=$!
for _ in $(seq 100); do [[ -S $work/stalled ]] && break; sleep 0.05; done
[[ -S $work/stalled ]] || { echo "FAIL: the stalled bus did not start" >&2; exit 1; }
started=$(date +%s%N)
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/stalled expect "" "$tool" show ""
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
# A second for the query; the rest is slack for a slow machine. Without the
# bound the call would wait 25 s or more.
if ((elapsed_ms > 10000)); then
  echo "FAIL: completing against a stalled bus took $elapsed_ms ms" >&2
  failures=$((failures + 1))
fi

# With the simulator serving, the lights come from it.
if ! ${TARSEL_TEST_EMULATOR:-} "$simulator" run -- bash "$0" --with-service "$tool" "$simulator" \
  "$completion"; then
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "completion: all passed"
