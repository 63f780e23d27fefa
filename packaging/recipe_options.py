#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Prints, one a line, the CMake options that the Yocto recipe passes:
EXTRA_OECMAKE and the PACKAGECONFIG defaults, for a distribution with
introspection data, with ${STAGING_BINDIR} standing for BINDIR and
${STAGING_DATADIR} for DATADIR.

Usage: recipe_options.py RECIPE BINDIR DATADIR"""
import re
import sys

recipe, bindir, datadir = sys.argv[1:4]
text = open(recipe, encoding="utf-8").read().replace("\\\n", " ")


def value(name, operator="="):
    match = re.search(rf'^{re.escape(name)} {re.escape(operator)} "([^"]*)"', text, re.M)
    if not match:
        sys.exit(f"recipe_options: no {name} {operator} in {recipe}")
    return match.group(1)


expressions = {
    "${@bb.utils.contains('GI_DATA_ENABLED', 'True', 'ON', 'OFF', d)}": "ON",
    "${STAGING_BINDIR}": bindir,
    "${STAGING_DATADIR}": datadir,
    "${PYTHON_SITEPACKAGES_DIR}": "/usr/lib/python3/site-packages",
}
for expression, replacement in expressions.items():
    text = text.replace(expression, replacement)

options = value("EXTRA_OECMAKE").split()
enabled = value("PACKAGECONFIG", "??=").split()
for name, setting in re.findall(r'^PACKAGECONFIG\[(\w+)\] = "([^"]*)"', text, re.M):
    fields = setting.split(",")
    options += (fields[0] if name in enabled else fields[1]).split()

for option in options:
    if "${" in option:
        sys.exit(f"recipe_options: {option}: an expression this check does not know")
    print(option)
