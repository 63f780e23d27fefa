#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Usage: check_consumers.sh BUILD_DIR SOURCE_DIR SCRATCH C_COMPILER PKG_CONFIG INSTALL_PREFIX
#          DOCDIR PYTHON [CMAKE_ARGUMENT...]
# Installs the build into SCRATCH and builds a C consumer through pkg-config
# and a C++ consumer (of tarsel.hpp) through find_package against it, with the build's
# compilers and pkg-config and, for the C++ one, the CMAKE_ARGUMENTs (its
# compilers and target, or its toolchain file); in a cross build both run
# through TARSEL_TEST_EMULATOR. tarsel.pc must hold the configured prefix
# (INSTALL_PREFIX); the consumers read a copy moved to SCRATCH. With DOCDIR
# (relative to the prefix) the reference must be installed there; with
# PYTHON the introspection data and the Python stubs: PYTHON must load the
# library through the data, and its mypy find the stubs. Every installed
# manual page names the version of tarsel.pc, and no other.
set -euo pipefail
build_dir=$1 source_dir=$2 scratch=$3 c_compiler=$4 pkg_config=$5 install_prefix=$6 docdir=$7 python=$8
shift 8
read -ra emulator <<<"${TARSEL_TEST_EMULATOR:-}"
rm -rf "$scratch"
prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

for header in include/tarsel.h include/tarsel.hpp lib/pkgconfig/tarsel.pc lib/cmake/tarsel/tarselConfig.cmake; do
  found=$(find "$prefix" -path "*${header#*/}" | head -n1)
  [[ -n $found ]] || { echo "not installed: $header" >&2; exit 1; }
done

libdir=$(dirname "$(find "$prefix" -name libtarsel.so.1 | head -n1)")
installed_pc=$libdir/pkgconfig/tarsel.pc
grep -qx "prefix=$install_prefix" "$installed_pc" ||
  { echo "tarsel.pc does not hold the configured prefix $install_prefix:" >&2; cat "$installed_pc" >&2; exit 1; }

mapfile -t man_pages < <(find "$prefix" -path '*/man/man*/*' -type f)
"$source_dir/check_man_versions.sh" "$(sed -n 's/^Version: //p' "$installed_pc")" "${man_pages[@]}"
mkdir -p "$scratch/pkgconfig"
sed "s|^prefix=.*|prefix=$prefix|" "$installed_pc" >"$scratch/pkgconfig/tarsel.pc"
export PKG_CONFIG_PATH=$scratch/pkgconfig

# C consumer: the header must compile as strict C99.
"$c_compiler" -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/c_consumer.c" \
  -o "$scratch/c_consumer" $("$pkg_config" --cflags --libs tarsel)
LD_LIBRARY_PATH=$libdir "${emulator[@]}" "$scratch/c_consumer"

# C++ consumer through the CMake package.
cmake -S "$source_dir/cpp_consumer" -B "$scratch/cpp_build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null
cmake --build "$scratch/cpp_build" >/dev/null
LD_LIBRARY_PATH=$libdir "${emulator[@]}" "$scratch/cpp_build/cpp_consumer"

if [[ -n $docdir && ! -f $prefix/$docdir/reference/index.html ]]; then
  echo "not installed: $docdir/reference/index.html" >&2
  exit 1
fi
if [[ -n $python ]]; then
  for file in share/gir-1.0/Tarsel-1.0.gir girepository-1.0/Tarsel-1.0.typelib; do
    [[ -n $(find "$prefix" -path "*$file" | head -n1) ]] || { echo "not installed: $file" >&2; exit 1; }
  done
  [[ -f $libdir/girepository-1.0/Tarsel-1.0.typelib ]] ||
    { echo "the typelib is not beside the library in $libdir" >&2; exit 1; }
  consumer='
import gi
gi.require_version("Tarsel", "1.0")
from gi.repository import Tarsel
assert Tarsel.get_major_version() == Tarsel.MAJOR_VERSION
assert Tarsel.get_error_message(Tarsel.Error.NO_CARD) == "No card detected"'
  GI_TYPELIB_PATH=$libdir/girepository-1.0 LD_LIBRARY_PATH=$libdir "$python" -c "$consumer"
  # The stubs, found as the install page says (PYTHONPATH names the folder of
  # gi/overrides and gi-stubs): the consumer checks, and a wrong type is
  # refused, which stubs that mypy did not find would let pass.
  stub=$(find "$prefix" -path '*/gi-stubs/repository/Tarsel.pyi' | head -n1)
  [[ -n $stub ]] || { echo "not installed: gi-stubs/repository/Tarsel.pyi" >&2; exit 1; }
  site=${stub%/gi-stubs/*}
  [[ -f $site/gi/overrides/Tarsel.py ]] || { echo "gi-stubs is not beside gi/overrides" >&2; exit 1; }
  PYTHONPATH=$site "$python" -m mypy --strict --cache-dir=/dev/null -c "$consumer" >/dev/null
  refused=$(PYTHONPATH=$site "$python" -m mypy --strict --cache-dir=/dev/null \
    -c "$consumer"$'\nTarsel.set_intensity("led0", "high")' || true)
  [[ $refused == *'"set_intensity" has incompatible type "str"; expected "int"'* ]] ||
    { echo "mypy did not check against the installed stubs: $refused" >&2; exit 1; }
fi
echo "consumers built and ran against $prefix"
