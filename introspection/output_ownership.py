# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Rewords the ownership note of every output argument in the reference.

gi-docgen 2023.1 words the ownership of each argument as for an input ("The
called function takes ownership of the data"), which for an output says the
opposite of what holds. This puts the caller's side in the note of every
argument that the function sets.

Usage: output_ownership.py REFERENCE_FOLDER
"""

import pathlib
import re
import sys

ARGUMENT = re.compile(r'<dd class="arg-description">.*?</dd>', re.DOTALL)
TRANSFER = re.compile(r'(<td title="transfer: (\w+)">)[^<]*(</td>)')
OUTPUT_NOTES = {
    "full": "The caller of the function takes ownership of the data, and is responsible for "
            "freeing it.",
    "container": "The caller of the function takes ownership of the data container, but not "
                 "the data inside it.",
    "none": "The caller of the function does not take ownership of the data.",
}


def reworded(argument):
    text = argument.group(0)
    if 'title="direction: out"' not in text:
        return text
    return TRANSFER.sub(lambda note: note.group(1) + OUTPUT_NOTES[note.group(2)] + note.group(3),
                        text)


def main(folder):
    for page in pathlib.Path(folder).glob("*.html"):
        html = page.read_text(encoding="utf-8")
        fixed = ARGUMENT.sub(reworded, html)
        if fixed != html:
            page.write_text(fixed, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1])
