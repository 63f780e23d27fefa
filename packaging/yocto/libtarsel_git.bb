# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Example recipe for a layer of your own (packaging/README.md), for the
# releases scarthgap (5.0) and wrynose (6.0): in the layer's layer.conf,
# LAYERSERIES_COMPAT_<layer> = "scarthgap wrynose". The test command
# cross-builds the configuration below (packaging/check_recipe), so keep the
# options on EXTRA_OECMAKE and the PACKAGECONFIG lines.
SUMMARY = "Control of a device's lights over D-Bus"
DESCRIPTION = "A C library through which programs switch, dim, widen and \
narrow a device's lights through its controller and logic services."
HOMEPAGE = "https://tarsel.example.org"
SECTION = "libs"
LICENSE = "LGPL-2.1-or-later"
LIC_FILES_CHKSUM = "file://COPYING;md5=4fbd65380cdd255951079008b364516c"

# Pin SRCREV to the commit of a release tag (v<version>) in a real layer.
# The checkout goes to ${BP}, where both releases' default S looks, so the
# recipe sets no S (whinlatter and later refuse one naming the checkout).
SRC_URI = "git://git.example.org/libtarsel;protocol=https;branch=main;destsuffix=${BP}"
SRCREV = "${AUTOREV}"
PV = "1.2.0+git"

DEPENDS = "glib-2.0"

inherit cmake pkgconfig gobject-introspection python3-dir bash-completion

# No tests (they need a dbus-daemon and the simulator on the build machine),
# no reference (gi-docgen), no Vala binding (vapigen). The introspection
# data follows the distribution (GI_DATA_ENABLED); the scanner's wrappers
# run its dump program under qemu. PyGObject's override goes where the
# image's Python looks.
EXTRA_OECMAKE = "\
    -DBUILD_TESTING=OFF \
    -DTARSEL_EXAMPLES=OFF \
    -DTARSEL_DOCS=OFF \
    -DTARSEL_VAPI=OFF \
    -DTARSEL_PYTHON_OVERRIDES_DIR=${PYTHON_SITEPACKAGES_DIR}/gi/overrides \
    -DTARSEL_INTROSPECTION=${@bb.utils.contains('GI_DATA_ENABLED', 'True', 'ON', 'OFF', d)} \
    -DTARSEL_GIR_SCANNER=${STAGING_BINDIR}/g-ir-scanner-wrapper \
    -DTARSEL_GIR_COMPILER=${STAGING_BINDIR}/g-ir-compiler-wrapper \
    -DTARSEL_GIR_DIR=${STAGING_DATADIR}/gir-1.0 \
"

# tools (tarselctl) needs cli11 and nlohmann-json, both from meta-oe
# (meta-openembedded): add that layer, or leave tools out.
PACKAGECONFIG ??= "tools"
PACKAGECONFIG[tools] = "-DTARSEL_TOOLS=ON,-DTARSEL_TOOLS=OFF,cli11 nlohmann-json"
PACKAGECONFIG[sim] = "-DTARSEL_SIM=ON,-DTARSEL_SIM=OFF"

PACKAGES =+ "${PN}-tools ${PN}-sim"
FILES:${PN} += "${PYTHON_SITEPACKAGES_DIR}/gi/overrides"
# The Python type stubs are for development, as the headers are.
FILES:${PN}-dev += "${PYTHON_SITEPACKAGES_DIR}/gi-stubs"
FILES:${PN}-tools = "${bindir}/tarselctl ${mandir}/man1/tarselctl.1"
FILES:${PN}-sim = "${bindir}/tarsel-sim ${mandir}/man1/tarsel-sim.1 ${datadir}/tarsel \
    ${docdir}/tarsel/device-file.md ${docdir}/tarsel/examples"
RDEPENDS:${PN}-sim = "dbus"
