#!/usr/bin/env bash
# The first command to run on a new machine: installs what is missing, builds
# libtarsel and tarselctl, and shows them at work on a simulated device.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "Setting up and building; the first time this takes a minute or two..."
scripts/setup >/dev/null
cmake --build build >/dev/null
echo "Built. What follows runs on a simulated device with two lights."

export PATH="$PWD/build/tools:$PATH"
exec build/sim/tarsel-sim run -- bash -c "$(
  cat <<'DEMO'
set -uo pipefail
bold='' plain=''
if [[ -t 1 ]]; then bold=$'\e[1m' plain=$'\e[0m'; fi

heading() { printf '\n%s== %s%s\n' "$bold" "$1" "$plain"; }

# Echoes a command line, runs it, and tells when it failed. Errors join the
# output so that they stand in place when the demo is piped.
run() {
  printf '$ %s\n' "$1"
  eval "$1" 2>&1
  local status=$?
  if ((status != 0)); then printf '(exit status %d)\n' "$status"; fi
}

heading "The device"
run "tarselctl status"

heading "Its lights"
run "tarselctl list"

heading "Everything about one light"
run "tarselctl show led0"

heading "A change through the logic service, read back from the controller"
run "tarselctl set led0 manual-intensity 40"
run "tarselctl show led0 | grep -E '^(Intensity|Manual intensity) '"

heading "The LEDs of a light, one by one"
run "tarselctl led led0 set-all 10,20,30,40,50,60,70,80"
run "tarselctl led led0 set 7 100"
run "tarselctl led led0 get"

heading "A value the controller refuses"
run "tarselctl set led0 intensity 1000"
run "tarselctl --json set led0 intensity 1000"

heading "More"
echo "Every command also prints JSON with --json. The rest is told by"
echo "  build/tools/tarselctl --help, build/tools/tarselctl COMMAND --help"
echo "  man -l man/tarselctl.1"
DEMO
)"
