// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// CLI11, included the one way the tool includes it. GCC 12's optimiser
// reports a null dereference inside CLI11's own string splitting (a
// std::vector reallocation) that cannot happen. The standard headers come
// first so that the warning stays on for them and for the tool's code.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>
#pragma GCC diagnostic pop
