// SPDX-License-Identifier: GPL-3.0-or-later
// A small program that works on "blood.mdb" in its working directory through the record store,
// for the fault tests that kill it, run two of it at once, or starve it of rights or space.
//
//   store_driver save <count> <tag> [<value length>]
//       adds rows whose date is "<tag>-<i>", printing "saved <tag>-<i>" after each stored row;
//       count 0 means until killed. Ends with status 1 and "failed: ..." when a row cannot be
//       stored.
//   store_driver probe
//       opens the file, reads every row ("read <n> rows") and tries to add one row; prints what
//       happened.
//   store_driver delete <date>
//       deletes the first row with that date ("deleted <date>").
//   store_driver edit <date> <column> <value>
//       types the value into that column of the first row with that date and stores it
//       ("edited <date>").

#include "store/record_cursor.h"
#include "support/text_box.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using talvane::RecordCursor;

namespace {

using talvane::test::TextBox;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int save(RecordCursor& cursor, TextBox& date, TextBox& wbc, long count, const QString& tag,
         int valueLength)
{
    const QString filler(valueLength, QLatin1Char('v'));
    for (long i = 1; count == 0 || i <= count; ++i) {
        const QString name = QStringLiteral("%1-%2").arg(tag).arg(i);
        bool ok = cursor.addNew();
        if (ok) {
            date.type(name);
            if (!filler.isEmpty())
                wbc.type(filler);
            ok = cursor.update();
        }
        if (!ok) {
            say(QStringLiteral("failed: ") + cursor.lastErrorText().replace(u'\n', u' '));
            return 1;
        }
        say(QStringLiteral("saved ") + name);
    }
    return 0;
}

// Moves to the first row whose date is `date`.
bool seek(RecordCursor& cursor, TextBox& date, const QString& wanted)
{
    for (bool ok = cursor.moveFirst(); ok && cursor.hasCurrentRow(); ok = cursor.moveNext()) {
        if (date.value == wanted)
            return true;
    }
    say(QStringLiteral("failed: no row ") + wanted);
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGXFSZ, SIG_IGN); // a full disk (file size limit) must show as a failed store
    const QStringList args = app.arguments();
    RecordCursor cursor(QStringLiteral("Blood"));
    TextBox date;
    TextBox wbc;
    TextBox edited;
    cursor.bind(QStringLiteral("date"), &date);
    cursor.bind(QStringLiteral("wbc"), &wbc);
    if (args.value(1) == QLatin1String("edit") && args.value(3) != QLatin1String("wbc"))
        cursor.bind(args.value(3), &edited);
    if (!cursor.open()) {
        say(QStringLiteral("not opened: ") + cursor.openError().replace(u'\n', u' '));
        return 2;
    }
    if (args.value(1) == QLatin1String("save"))
        return save(cursor, date, wbc, args.value(2).toLong(), args.value(3, QStringLiteral("row")),
                    args.value(4, QStringLiteral("0")).toInt());
    if (args.value(1) == QLatin1String("delete")) {
        if (!seek(cursor, date, args.value(2)) || !cursor.deleteRow())
            return 1;
        say(QStringLiteral("deleted ") + args.value(2));
        return 0;
    }
    if (args.value(1) == QLatin1String("edit")) {
        if (!seek(cursor, date, args.value(2)))
            return 1;
        (args.value(3) == QLatin1String("wbc") ? wbc : edited).type(args.value(4));
        if (!cursor.move(0)) {
            say(QStringLiteral("failed: ") + cursor.lastErrorText().replace(u'\n', u' '));
            return 1;
        }
        say(QStringLiteral("edited ") + args.value(2));
        return 0;
    }
    say(QStringLiteral("opened%1 rows=%2")
            .arg(cursor.isReadOnly() ? QStringLiteral(" read-only") : QString())
            .arg(cursor.rowCount()));
    int read = 0;
    for (bool ok = cursor.moveFirst(); ok && cursor.hasCurrentRow() && !date.value.isEmpty();
         ok = cursor.moveNext())
        ++read;
    say(QStringLiteral("read %1 rows").arg(read));
    return save(cursor, date, wbc, 1, QStringLiteral("probe"), 0);
}
