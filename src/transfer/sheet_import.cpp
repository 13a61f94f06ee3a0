// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_import.h"

#include "data_actions.h"
#include "long_task.h"
#include "sheet_review_window.h"

#include "app/message_box.h"
#include "reading/sheet_reader.h"
#include "store/analyte_catalogue.h"

#include <QDir>

namespace talvane::transfer {

namespace {

const QString kSheetTitle = QStringLiteral("結果票から読み込む");

} // namespace

bool askAndReadSheet(QWidget* parent)
{
    // An empty path from writableDatabase ends the action before the user is asked for a file.
    const QString database = writableDatabase(parent, kSheetTitle);
    if (database.isEmpty())
        return false;
    const QString source = askOpenFileName(
        parent, kSheetTitle, QDir::currentPath(),
        QStringLiteral("PDF・画像 (*.pdf *.png *.jpg *.jpeg *.tif *.tiff);;すべてのファイル (*)"));
    if (source.isEmpty())
        return false;
    // The reader gets its own copies of the analytes the catalogue lists as added, not pointers
    // into the catalogue.
    QList<Analyte> added;
    for (const Analyte* analyte : analytes().added())
        added << *analyte;
    const reading::SheetReader reader(added);
    reading::SheetReading sheet;
    QString error;
    const Outcome outcome = runWithProgress(
        parent, kSheetTitle, QStringLiteral("結果票を読んでいます..."), [&](TaskControl& control) {
            // Each progress call sets the total, reports the count done and returns false once the
            // user has cancelled, which is the reader's sign to stop.
            const auto step = [&control](int done, int total) {
                control.total = total;
                control.report(done);
                return !control.cancelled();
            };
            if (reader.read(source, step, &sheet, &error))
                return Outcome::Done;
            // A false result with no error text means the reader stopped on a cancel; with text it
            // failed, and the text is shown below.
            return error.isEmpty() ? Outcome::Cancelled : Outcome::Failed;
        });
    if (outcome == Outcome::Failed)
        showMessage(parent, error, kSheetTitle);
    if (outcome != Outcome::Done)
        return false;
    if (sheet.values.isEmpty()) {
        showMessage(parent, QStringLiteral("結果票から値を読み取れませんでした。\n%1").arg(source),
                    kSheetTitle);
        return false;
    }
    SheetReviewWindow review(std::move(sheet), parent);
    return review.exec() == QDialog::Accepted;
}

} // namespace talvane::transfer
