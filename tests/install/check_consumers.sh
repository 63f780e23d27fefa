#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Usage: check_consumers.sh BUILD_DIR SOURCE_DIR SCRATCH C_COMPILER PKG_CONFIG TOOLCHAIN_FILE [PYTHON]
# In a cross build the consumers are built with the build's compiler,
# pkg-config and toolchain file (empty in a native build), and run through
# TARSEL_TEST_EMULATOR. With PYTHON, the build made the introspection data and
# the reference: the prefix must hold them, and PYTHON must load the library
# through the typelib.
set -euo pipefail
build_dir=$1 source_dir=$2 scratch=$3 c_compiler=$4 pkg_config=$5 toolchain_file=${6:-} python=${7:-}
read -ra emulator <<<"${TARSEL_TEST_EMULATOR:-}"
rm -rf "$scratch"
prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

for header in include/tarsel.h lib/pkgconfig/tarsel.pc lib/cmake/tarsel/tarselConfig.cmake; do
  found=$(find "$prefix" -path "*${header#*/}" | head -n1)
  [[ -n $found ]] || { echo "not installed: $header" >&2; exit 1; }
done

libdir=$(dirname "$(find "$prefix" -name libtarsel.so.1 | head -n1)")
export PKG_CONFIG_PATH=$libdir/pkgconfig

# C consumer: the header must compile as strict C99.
"$c_compiler" -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/c_consumer.c" \
  -o "$scratch/c_consumer" $("$pkg_config" --cflags --libs tarsel)
LD_LIBRARY_PATH=$libdir "${emulator[@]}" "$scratch/c_consumer"

# C++ consumer through the CMake package.
cmake -S "$source_dir/cpp_consumer" -B "$scratch/cpp_build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" ${toolchain_file:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain_file"} >/dev/null
cmake --build "$scratch/cpp_build" >/dev/null
LD_LIBRARY_PATH=$libdir "${emulator[@]}" "$scratch/cpp_build/cpp_consumer"

if [[ -n $python ]]; then
  for file in share/gir-1.0/Tarsel-1.0.gir girepository-1.0/Tarsel-1.0.typelib \
    share/doc/tarsel/reference/index.html; do
    [[ -n $(find "$prefix" -path "*$file" | head -n1) ]] || { echo "not installed: $file" >&2; exit 1; }
  done
  [[ -f $libdir/girepository-1.0/Tarsel-1.0.typelib ]] ||
    { echo "the typelib is not beside the library in $libdir" >&2; exit 1; }
  GI_TYPELIB_PATH=$libdir/girepository-1.0 LD_LIBRARY_PATH=$libdir "$python" -c '
import gi
gi.require_version("Tarsel", "1.0")
from gi.repository import Tarsel
assert Tarsel.get_major_version() == Tarsel.MAJOR_VERSION
assert Tarsel.get_error_message(Tarsel.Error.NO_CARD) == "No card detected"'
fi
echo "consumers built and ran against $prefix"
