// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace talvane::transfer {

// The backups that go with a session of the windowed program, on "blood.mdb" of the working
// directory. What the user has to learn about them is kept in a small file beside the database,
// kStateFileName, until the next start shows it.

inline constexpr const char* kStateFileName = "talvane-state.ini";

// The automatic backup at the normal end of the program, keeping as many as "backup/keep" of
// "talvane.ini" says (see Backups::makeAutomatic). A failure goes to standard error and is
// recorded for the next start.
void backUpAtEnd();

// At the start, before the first window: shows an automatic backup that failed at an earlier end
// (then forgets it) and a "backup/keep" setting that cannot be used (once for each such value),
// closes the backup folder to other users and removes what backups killed while being written
// left behind.
void showBackupNotices(QWidget* parent);

} // namespace talvane::transfer
