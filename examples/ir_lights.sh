#!/bin/sh
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Lists the lights, then for every IR light: switches it on, sets its
# intensity to the middle of its valid range and LED 0 to 10 % of it, and
# reads its LEDs back. The same job and lines as ir_lights.c, through
# tarselctl --json and jq. TARSELCTL names the tool if it is not on PATH.
set -eu
tarselctl=${TARSELCTL:-tarselctl}

lights=$("$tarselctl" --json list)
echo "$lights" | jq -r '.lights[]
  | if .problem then "a light group could not be read: \(.problem)"
    else "\(.light) \(.type), \(.leds) LEDs" end'

for light in $(echo "$lights" | jq -r '.lights[] | select(.problem == null and .type == "IR") | .light'); do
  valid=$("$tarselctl" --json show "$light" | jq -c .valid_intensity)
  middle=$(echo "$valid" | jq '.lower + ((.upper - .lower) / 2 | floor)')
  tenth=$(echo "$valid" | jq '.lower + ((.upper - .lower) / 10 | floor)')
  # active goes through the logic service, which keeps its own state of the
  # light in step; set prints what it set, which this script does not need.
  "$tarselctl" set "$light" active yes >/dev/null
  "$tarselctl" set "$light" manual-intensity "$middle" >/dev/null
  "$tarselctl" led "$light" set 0 "$tenth" >/dev/null
  echo "$valid" | jq -r --arg light "$light" --argjson middle "$middle" --argjson tenth "$tenth" \
    '"\($light): on, intensity \($middle) of \(.lower)..\(.upper), LED 0 at \($tenth)"'
  "$tarselctl" --json led "$light" get | jq -r '"\(.light) LEDs: \(.intensities | map(tostring) | join(" "))"'
done
