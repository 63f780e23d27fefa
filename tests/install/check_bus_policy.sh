#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# An install puts the simulator's bus policy into dbus-1/system.d only when
# the build asked for it (TARSEL_SIM_INSTALL_BUS_POLICY): the bus reads every
# file there, and the policy opens both names to every user.
set -euo pipefail
build_dir=$1 scratch=$2 datadir=$3 wanted=$4
rm -rf "$scratch"
cmake --install "$build_dir" --prefix "$scratch" >/dev/null
policy_dir=$scratch/$datadir/dbus-1/system.d
installed=$(cd "$policy_dir" 2>/dev/null && ls -A | sort | tr '\n' ' ' || true)
case $wanted in
  ON) expected="com.nofa.Corvane.conf com.nofa.Tarsel.conf " ;;
  *) expected="" ;;
esac
if [[ $installed != "$expected" ]]; then
  echo "in $policy_dir: '${installed}', expected '${expected}'" >&2
  exit 1
fi
echo "dbus-1/system.d after install: '${installed}' (TARSEL_SIM_INSTALL_BUS_POLICY=$wanted)"
