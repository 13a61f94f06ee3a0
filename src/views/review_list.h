// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

class QTreeWidget;

namespace talvane {

// A window with one report-style list: "Days" and a set of analyte columns, one row per record
// sent by the main window's "データ表示". The history list and the four category lists are
// configurations of it.
class ReviewList : public QWidget {
    Q_OBJECT
public:
    struct Config {
        const char* objectName;
        const char* caption;
        // The list's place and the window's inner size, in twips.
        int listLeft;
        int listTop;
        int listWidth;
        int listHeight;
        int clientWidth;
        int clientHeight;
        bool boldFont;
        QList<int> boxes;    // main-window box numbers of the value columns, in order
        QStringList headers; // header of each value column
    };

    // The main-window box numbers whose texts fill a row, date box first.
    const QList<int>& boxes() const { return m_boxes; }
    // Appends one row: the date text, then one text per value column.
    void addRow(const QString& date, const QStringList& values);
    QTreeWidget* list() const { return m_list; }

protected:
    explicit ReviewList(const Config& config);

private:
    QTreeWidget* m_list;
    QList<int> m_boxes;
};

// History list: every analyte under its history header.
class HistoryList : public ReviewList {
    Q_OBJECT
public:
    HistoryList();
};

// Category lists.
class CoreValuesList : public ReviewList {
    Q_OBJECT
public:
    CoreValuesList();
};

class RedCellList : public ReviewList {
    Q_OBJECT
public:
    RedCellList();
};

class DifferentialList : public ReviewList {
    Q_OBJECT
public:
    DifferentialList();
};

class LiverList : public ReviewList {
    Q_OBJECT
public:
    LiverList();
};

} // namespace talvane
