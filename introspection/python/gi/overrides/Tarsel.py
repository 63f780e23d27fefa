# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""PyGObject's override of the namespace Tarsel: the texts of a
Tarsel.LightInfo read as before and refuse to be written.

PyGObject writes a record's text field by storing a copy of the new text
over the old pointer: the old text is lost, never freed. GObject
introspection 1.74 has no annotation that makes a field read-only, and
PyGObject 3.42 writes a field even when the typelib says it is not writable;
so the field's property loses its setter here. The numbers stay writable:
writing them loses nothing."""

from ..module import get_introspection_module
from ..overrides import override

Tarsel = get_introspection_module("Tarsel")

__all__ = []


def _read_only(field):
    read = Tarsel.LightInfo.__dict__[field].fget

    def refuse(_self, _value):
        raise AttributeError(f"Tarsel.LightInfo.{field} is read-only")

    return property(read, refuse, doc=f"the record's {field}, read-only")


@override
class LightInfo(Tarsel.LightInfo):
    light_id = _read_only("light_id")
    type = _read_only("type")
    message = _read_only("message")


__all__.append("LightInfo")
