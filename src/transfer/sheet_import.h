// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace talvane::transfer {

// "結果票から読み込む...": a result sheet the user picks, read on a worker thread with progress,
// then checked and corrected in the review window; true when a record was added. Kept apart
// from the other actions of the "データ" menu, which the program's binary uses: the reader's
// libraries (Poppler, Tesseract) then load only with the rest of the program.
bool askAndReadSheet(QWidget* parent);

} // namespace talvane::transfer
