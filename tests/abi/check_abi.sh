#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Compares the ABI of the built library, and of the public header's types,
# with the baseline of the architecture, or writes that baseline anew.
#
# Usage: check_abi.sh check|update BASELINE_DIR SOURCE_DIR LIBRARY PUBLIC_TYPES
#   check   fails on any difference abidiff reports: a removed or changed
#           function or type, a changed enumerator, and an addition too, which
#           passes once the baseline is updated with it.
#   update  writes BASELINE_DIR/libtarsel.abi and BASELINE_DIR/public_types.abi.
set -euo pipefail
mode=$1 baseline_dir=$2 source_dir=$3 library=$4 public_types=$5
suppressions=$source_dir/tests/abi/not_ours.abignore

# Only what the library exports and the types defined in its public header;
# no paths or line numbers, so that the description does not change with the
# checkout or the layout of the sources.
describe() {
  abidw --exported-interfaces-only --headers-dir "$source_dir/include" \
    --suppressions "$suppressions" --no-corpus-path --no-comp-dir-path --no-show-locs \
    --no-elf-needed --type-id-style hash "$1" | sed "s|path='$source_dir/|path='|"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
describe "$library" >"$scratch/libtarsel.abi"
describe "$public_types" >"$scratch/public_types.abi"

case "$mode" in
  update)
    mkdir -p "$baseline_dir"
    cp "$scratch/libtarsel.abi" "$scratch/public_types.abi" "$baseline_dir/"
    echo "ABI baseline written to $baseline_dir"
    ;;
  check)
    status=0
    for name in libtarsel public_types; do
      baseline=$baseline_dir/$name.abi
      [[ -f $baseline ]] || { echo "no ABI baseline $baseline" >&2; exit 1; }
      if ! abidiff --suppressions "$suppressions" "$baseline" "$scratch/$name.abi"; then
        echo "$name: the ABI differs from $baseline (see above). If the change is" \
          "compatible and meant, update the baseline: scripts/update_abi" >&2
        status=1
      fi
    done
    ((status)) || echo "ABI as in $baseline_dir"
    exit "$status"
    ;;
  *)
    echo "usage: $0 check|update BASELINE_DIR SOURCE_DIR LIBRARY PUBLIC_TYPES" >&2
    exit 2
    ;;
esac
