// SPDX-License-Identifier: GPL-3.0-or-later
#include "schema_upgrades.h"

#include "sqlite_handles.h"
#include "table_schema.h"

namespace talvane {

namespace {

// The program's own steps, oldest first. Version 1 is the first layout (the two tables).
const QList<UpgradeStep>& programSteps()
{
    static const QList<UpgradeStep> steps{
        {2, QStringLiteral("追加項目と基準範囲の表"),
         [](QSqlDatabase& db, QString* error) {
             return sqlite::execAll(
                 db, {schema::createAnalytesStatement(), schema::createRangesStatement()}, error);
         }},
    };
    return steps;
}

QList<UpgradeStep>& testSteps()
{
    static QList<UpgradeStep> steps;
    return steps;
}

} // namespace

const QList<UpgradeStep>& SchemaUpgrades::steps()
{
    return testSteps().isEmpty() ? programSteps() : testSteps();
}

int SchemaUpgrades::currentVersion()
{
    return steps().isEmpty() ? schema::kUserVersion : steps().last().version;
}

void SchemaUpgrades::setStepsForTesting(const QList<UpgradeStep>& steps)
{
    testSteps() = steps;
}

} // namespace talvane
