// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace talvane {

// How a file made by an older version of the program becomes one of this version: an ordered
// list of steps, each taking the file from the version before it to `version` (PRAGMA
// user_version). They run in one transaction, after a copy of the file is kept beside it.
struct UpgradeStep {
    int version;
    QString description;
    // Runs the step's statements; false with the engine's text in `error` when one fails.
    std::function<bool(QSqlDatabase& db, QString* error)> apply;
};

class SchemaUpgrades {
public:
    // The version this program writes and reads: the last step's, or the first version.
    static int currentVersion();
    static const QList<UpgradeStep>& steps();
    // Replaces the list, for tests of the upgrade path; an empty list restores the program's.
    static void setStepsForTesting(const QList<UpgradeStep>& steps);
};

} // namespace talvane
