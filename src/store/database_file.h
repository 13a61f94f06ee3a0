#pragma once

#include <QSqlDatabase>
#include <QString>

namespace talvane {

// The database file "blood.mdb" in the current working directory, shared by every cursor of the
// process: the first cursor to open it opens (or, when the file is missing, creates) it, the last
// one to close it releases it. Each acquire() must be matched by one release().
class DatabaseFile {
public:
    static constexpr const char* kFileName = "blood.mdb";

    struct Handle {
        QSqlDatabase db;   // valid only when error is empty
        QString path;      // absolute path of the file
        QString error;     // why the file cannot be used, for the user; empty on success
        bool readOnly = false;
    };

    // Opens the file of the current working directory. A file that exists is never overwritten
    // or truncated: when it is not a database of this program (not SQLite, another program's,
    // a table or column missing), the handle carries the reason.
    static Handle acquire();
    static void release(const QString& path);


    // The message shown to the user for a file that cannot be used.
    static QString messageFor(const QString& path, const QString& cause);

private:
    // Why `table` of an open file cannot be used (missing table or column); empty when usable.
    static QString checkTable(const QSqlDatabase& db, const QString& table);
};

} // namespace talvane
