################################################################################
#
# libtarsel
#
################################################################################

# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
# Example package (packaging/README.md). The test command builds the
# configuration with the options unselected, statically
# (packaging/check_static): keep each option's ifeq block with its else.

LIBTARSEL_VERSION = v1.2.0
LIBTARSEL_SITE = https://git.example.org/libtarsel
LIBTARSEL_SITE_METHOD = git
LIBTARSEL_LICENSE = LGPL-2.1+
LIBTARSEL_LICENSE_FILES = COPYING LICENSES/LGPL-2.1-or-later.txt
LIBTARSEL_INSTALL_STAGING = YES
LIBTARSEL_DEPENDENCIES = host-pkgconf libglib2
# BUILD_SHARED_LIBS (from BR2_STATIC_LIBS and the others) and
# BUILD_TESTING=OFF come from the cmake infrastructure.
LIBTARSEL_CONF_OPTS = -DTARSEL_EXAMPLES=OFF -DTARSEL_INTROSPECTION=OFF
LIBTARSEL_CONF_OPTS += -DTARSEL_VAPI=OFF -DTARSEL_DOCS=OFF

ifeq ($(BR2_PACKAGE_LIBTARSEL_TOOLS),y)
LIBTARSEL_CONF_OPTS += -DTARSEL_TOOLS=ON
LIBTARSEL_DEPENDENCIES += cli11 json-for-modern-cpp
else
LIBTARSEL_CONF_OPTS += -DTARSEL_TOOLS=OFF
endif

ifeq ($(BR2_PACKAGE_LIBTARSEL_SIM),y)
LIBTARSEL_CONF_OPTS += -DTARSEL_SIM=ON
else
LIBTARSEL_CONF_OPTS += -DTARSEL_SIM=OFF
endif

$(eval $(cmake-package))
