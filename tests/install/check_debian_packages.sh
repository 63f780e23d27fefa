#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Usage: check_debian_packages.sh DEB_DIR SOURCE_DIR SCRATCH
# What the Debian packages in DEB_DIR install, unpacked into SCRATCH/root
# (the host's /usr stays as it is) and checked as their user meets it:
# the reference's search index loads uncompressed and finds a word, the
# manual pages name the packages' version and the simulator's names files
# the package has, and the languages page's valac command builds the Vala
# example, which then runs against the packaged simulator. With the files
# under SCRATCH/root/usr instead of /usr, PREFIX, pkg-config's path and the
# loader's path point there.
set -euo pipefail
deb_dir=$1 source_dir=$2 scratch=$3
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=documented_blocks.sh
source "$here/documented_blocks.sh"
fail() { echo "$*" >&2; exit 1; }

rm -rf "$scratch"
root=$scratch/root
mkdir -p "$root"
for deb in "$deb_dir"/*.deb; do dpkg-deb -x "$deb" "$root"; done

reference=$root/usr/share/doc/libtarsel-doc/reference
[[ -f $reference/index.html ]] || fail "libtarsel-doc holds no reference"
compressed=$(find "$reference" -name '*.gz')
[[ -z $compressed ]] || fail "compressed in the reference, which the browser reads as it is: $compressed"
# As search.js does: the index, then the symbols whose names hold the word.
/usr/bin/python3 - "$reference/index.json" intensity <<'PYTHON' || fail "the reference's search finds nothing"
import json, sys
index = json.load(open(sys.argv[1]))
found = [s["name"] for s in index["symbols"] if sys.argv[2] in s["name"].lower()]
print(f"the installed reference's index finds {len(found)} symbols for {sys.argv[2]!r}")
sys.exit(0 if found else 1)
PYTHON

version=$(dpkg-deb -f "$(ls "$deb_dir"/tarsel-sim_*.deb)" Version)
"$here/check_man_versions.sh" "${version%-*}" "$root"/usr/share/man/man1/*
named=$(zcat "$root/usr/share/man/man1/tarsel-sim.1.gz" | grep -o '/usr/share/doc/[^ ]*') ||
  fail "tarsel-sim(1) names no file of the package"
for file in $named; do
  [[ -f $root$file ]] || fail "tarsel-sim(1) names $file, which the packages do not install"
done

pc=$(find "$root" -name tarsel.pc)
mkdir -p "$scratch/pkgconfig"
sed "s|^prefix=.*|prefix=$root/usr|" "$pc" >"$scratch/pkgconfig/tarsel.pc"
ln -s "$source_dir" "$scratch/libtarsel"
vala_steps=$(blocks "$source_dir/docs/reference/languages.md.in" vala-steps)
[[ $vala_steps == valac* ]] || fail "no valac command found on the languages page"
output=$(cd "$scratch" && PREFIX=$root/usr PATH="$root/usr/bin:$PATH" \
  PKG_CONFIG_PATH=$scratch/pkgconfig LD_LIBRARY_PATH=$(dirname "$pc")/.. \
  bash -euo pipefail -c "$vala_steps" 2>&1) || fail "$output"
grep -qx 'led0 LEDs: 10 100 100 100 100 100 100 100' <<<"$output" ||
  fail "the Vala example did not finish its job: $output"
echo "the packages' reference, manual pages and Vala binding work as installed"
