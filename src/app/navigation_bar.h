// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace talvane {

class RecordCursor;

// The visible strip of a record cursor: first, previous, caption, next, last. Its moves stop on
// the first and last row; while the cursor is disabled the buttons do nothing.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(RecordCursor* cursor, QWidget* parent = nullptr);

    QToolButton* firstButton() const { return m_first; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* lastButton() const { return m_last; }

private:
    QToolButton* makeButton(const QString& glyph, const QString& name);
    void updateState(bool enabled);

    RecordCursor* m_cursor;
    QToolButton* m_first;
    QToolButton* m_previous;
    QLabel* m_caption;
    QToolButton* m_next;
    QToolButton* m_last;
};

} // namespace talvane
