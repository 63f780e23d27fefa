#!/bin/sh
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Usage: check_header.sh SOURCE COMPILER [FLAG...]
# Compiles SOURCE, which includes tarsel.hpp, as C++17, C++20 and C++23
# (c++2b, which g++ 12 and clang 14 both know), each with and without
# exceptions, with -Wall -Wextra -Wpedantic -Werror and the FLAGs (include
# paths); names the first mode that fails.
set -eu
source=$1 compiler=$2
shift 2
for standard in c++17 c++20 c++2b; do
  for exceptions in -fexceptions -fno-exceptions; do
    "$compiler" "-std=$standard" "$exceptions" -Wall -Wextra -Wpedantic -Werror "$@" \
      -c -o /dev/null "$source" || { echo "$compiler: fails as $standard $exceptions" >&2; exit 1; }
  done
done
echo "$compiler: compiles as C++17, 20 and 23, with and without exceptions"
