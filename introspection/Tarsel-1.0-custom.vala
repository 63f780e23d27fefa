// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What vapigen cannot make from the GIR (see Tarsel-1.0.metadata).
namespace Tarsel {
	[CCode (cheader_filename = "tarsel.h", instance_pos = 1.9)]
	[Version (since = "1.2")]
	public delegate void WatchCallback ([CCode (type = "const TarselWatchEvent*")] Tarsel.WatchEvent event);
}
