// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analyte_catalogue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace talvane {

// The one table of names under which analytes appear in files from elsewhere: CSV headers and
// the rows of printed result sheets. It knows, for every analyte of the catalogue and of the
// shipped list:
// - the column name ("wbc", "hba1c", "user-3") and the caption ("WBC", "HbA1c");
// - the Japanese name where it names the analyte ("アルブミン");
// - the common spellings of Japanese laboratories ("白血球数", "AST(GOT)", "GOT", "γ-GTP",
//   "γ-GT", "HbA1c(NGSP)", "総コレステロール", "LD", ...), and the readings a character reader
//   commonly makes of them ("y-GTP" for "γ-GTP").
// Names are compared folded (fold()): full- and half-width forms, letter case, spaces inside the
// name, and the variants of the same sign (γ/ɣ, ー/−/-/‐, （/(, ・) count as one.
//
// A name two analytes share names neither. Column names win over every other name, and the
// names of the analytes the file has over those of the shipped list not added, code included
// (an analyte the user added as "HbA1c" takes "HbA1c" and "hba1c" from the list's). A column name
// that is also another analyte's caption ("other", caption "OTHER" of both "other" and "other2")
// counts only as written exactly. An analyte the database lacks but the shipped list has is found
// too (isAdded() tells). The table also knows the names of some analytes the program does not keep
// ("CK-MB", "HbA1c(JDS)"), which name none: a reader splitting a row at the longest name does not
// take them for a shorter one ("CK").
class AnalyteNames {
public:
    // The table for the fixed analytes, the shipped list and `added` (the added analytes of the
    // open file; a copy, so the table may be used on another thread).
    explicit AnalyteNames(const QList<Analyte>& added);

    // A name as compared: NFKC, case folded, spaces, colons and "・" removed, "ɣ" as "γ", the
    // dashes and minus signs as "-" ("ー" too where it does not follow a kana: inside
    // "コレステロール" it is the long vowel).
    static QString fold(QStringView name);

    // The code (column name) of the analyte `name` names; empty when none or when two share it.
    QString codeFor(QStringView name) const;
    // The same for a name folded already.
    QString codeForFolded(const QString& folded) const;
    // Whether `name` names more than one analyte (and so none).
    bool isShared(QStringView name) const;
    // Whether the analyte of `code` is a column of the database (one of the 62 or added), as
    // opposed to one of the shipped list not added yet.
    bool isAdded(const QString& code) const;
    // The analyte a folded name of at least kMinNearLength letters names with one letter read
    // wrong, left out or added ("総コレンステロール"): only when one analyte's names come that
    // near and no other analyte's within two letters. Empty otherwise.
    QString nearCodeFor(const QString& folded) const;
    static constexpr int kMinNearLength = 5;

    // The longest folded name that `folded` begins with, as its length; 0 when none does.
    // Lets a reader split "AST(GOT)23" into a name and what follows. A name ending in a Latin
    // letter counts only where no Latin letter follows ("tpha" does not begin with "tp").
    int longestNameAt(const QString& folded) const;

private:
    // Who a name belongs to, strongest first.
    enum class Rank { Column, InFile, Shipped }; // a column of the file, its analytes, the list
    void insert(const QString& name, const QString& code, Rank rank);
    void insertFolded(const QString& folded, const QString& code, Rank rank);
    // The laboratories' spellings and "name(caption)" forms of them (folded once a process).
    void insertSpellings();

    QHash<QString, QString> m_codes; // folded name -> code; empty for a name of none
    QHash<QString, Rank> m_ranks;    // folded name -> the rank of the name's owner
    QSet<QString> m_shared;          // folded names that two analytes share
    QSet<QString> m_columnNames;     // folded column names (they win over other names)
    QSet<QString> m_added;           // codes of the database's columns
    int m_longest = 0;               // length of the longest folded name
};

} // namespace talvane
