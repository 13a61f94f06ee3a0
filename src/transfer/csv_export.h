// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer_task.h"

#include <QString>

namespace talvane::transfer {

// Writes every record of the table "Blood" of the database at `database`, in stored order, to the
// CSV file `target`: a byte-order mark, a first line of column names, then one line per record,
// every text as stored. The columns are the date and the 62 analytes, then the analytes added to
// that file (hidden ones too: the values are the user's data), each under its code. The file is
// written under a temporary name beside `target`, readable by its owner only, made durable and then
// renamed into place: a cancelled or failed export leaves no file behind and an earlier file under
// the name as it was. `rows` gets the number written.
Outcome exportCsv(const QString& database, const QString& target, TaskControl* control,
                  QString* error, qint64* rows = nullptr);

} // namespace talvane::transfer
