// SPDX-License-Identifier: GPL-3.0-or-later
#include "analytes_window.h"

#include "analyte_dialogs.h"

#include "app/message_box.h"
#include "app/tool_window.h"
#include "store/analyte_catalogue.h"
#include "store/shipped_analytes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace talvane {

namespace {

const QString& windowCaption()
{
    static const QString caption = QStringLiteral("項目と基準範囲");
    return caption;
}

enum Column { CaptionColumn, NameColumn, UnitColumn, RangeColumn, SourceColumn };

} // namespace

AnalytesWindow::AnalytesWindow() : m_table(new QTreeWidget(this)), m_buttons(new QVBoxLayout)
{
    setObjectName(QStringLiteral("AnalytesWindow"));
    setWindowTitle(windowCaption());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);
    m_table->setObjectName(QStringLiteral("AnalyteTable"));
    m_table->setAccessibleName(windowCaption());
    m_table->setRootIsDecorated(false);
    m_table->setUniformRowHeights(true);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setHeaderLabels({QStringLiteral("項目"), QStringLiteral("名前"),
                              QStringLiteral("単位"), QStringLiteral("基準範囲"),
                              QStringLiteral("基準範囲の出典")});
    row->addWidget(m_table, 1);
    row->addLayout(m_buttons);
    m_add = addButton(QStringLiteral("項目を追加..."), "AddButton");
    m_range = addButton(QStringLiteral("基準範囲を変更..."), "RangeButton");
    m_reset = addButton(QStringLiteral("標準に戻す"), "ResetButton");
    m_rename = addButton(QStringLiteral("名前を変更..."), "RenameButton");
    m_hide = addButton(QStringLiteral("隠す"), "HideButton");
    m_up = addButton(QStringLiteral("上へ"), "UpButton");
    m_down = addButton(QStringLiteral("下へ"), "DownButton");
    m_remove = addButton(QStringLiteral("削除..."), "RemoveButton");
    m_buttons->addStretch(1);
    QPushButton* close = addButton(QStringLiteral("閉じる"), "CloseButton");
    auto* note = new QLabel(
        QStringLiteral("追加項目の標準の基準範囲は %1 によります。").arg(jcclsCitation()), this);
    note->setObjectName(QStringLiteral("CitationNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    connect(m_add, &QPushButton::clicked, this, [this] { openDialog<AddAnalyteDialog>({}); });
    connect(m_range, &QPushButton::clicked, this,
            [this] { openDialog<RangeDialog>(selectedCode()); });
    connect(m_reset, &QPushButton::clicked, this, &AnalytesWindow::resetRange);
    connect(m_rename, &QPushButton::clicked, this,
            [this] { openDialog<AddAnalyteDialog>(selectedCode()); });
    connect(m_hide, &QPushButton::clicked, this, &AnalytesWindow::toggleHidden);
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(m_remove, &QPushButton::clicked, this, &AnalytesWindow::removeSelected);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_table, &QTreeWidget::itemSelectionChanged, this, &AnalytesWindow::updateButtons);
    connect(m_table, &QTreeWidget::itemDoubleClicked, this,
            [this] { openDialog<RangeDialog>(selectedCode()); });
    connect(&analytes(), &AnalyteCatalogue::changed, this, &AnalytesWindow::fill);
    fill();
    resize(860, 560);
    centreOnFirstShow(this);
}

QPushButton* AnalytesWindow::addButton(const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    m_buttons->addWidget(button);
    return button;
}

void AnalytesWindow::fill()
{
    const QString selected = selectedCode();
    m_table->setUpdatesEnabled(false);
    m_table->clear();
    for (const Analyte& analyte : analytes().all())
        addRow(analyte);
    for (int column = CaptionColumn; column < SourceColumn; ++column)
        m_table->resizeColumnToContents(column);
    m_table->setUpdatesEnabled(true);
    select(selected);
    updateButtons();
}

void AnalytesWindow::addRow(const Analyte& analyte)
{
    const RangeInUse range = analytes().rangeFor(analyte, analytes().sex());
    QString caption = analyte.caption;
    if (analyte.hidden)
        caption += QStringLiteral("（非表示）");
    auto* item = new QTreeWidgetItem(m_table, {caption, analyte.name, analyte.unit,
                                               rangeDisplayText(analyte), range.sourceText()});
    item->setData(CaptionColumn, Qt::UserRole, analyte.code);
    if (analyte.hidden) {
        const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
        for (int column = CaptionColumn; column <= SourceColumn; ++column)
            item->setForeground(column, grey);
    }
}

QString AnalytesWindow::selectedCode() const
{
    const QList<QTreeWidgetItem*> selected = m_table->selectedItems();
    return selected.isEmpty() ? QString()
                              : selected.first()->data(CaptionColumn, Qt::UserRole).toString();
}

void AnalytesWindow::select(const QString& code)
{
    for (int row = 0; row < m_table->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_table->topLevelItem(row);
        if (!code.isEmpty() && item->data(CaptionColumn, Qt::UserRole).toString() == code) {
            m_table->setCurrentItem(item);
            m_table->scrollToItem(item);
            return;
        }
    }
}

// Every analyte takes a range; only the added ones are renamed, hidden, moved or removed.
void AnalytesWindow::updateButtons()
{
    const Analyte* analyte = analytes().byCode(selectedCode());
    const bool added = analyte && !analyte->isFixed();
    const QList<const Analyte*> order = analytes().added();
    m_range->setEnabled(analyte != nullptr);
    m_reset->setEnabled(analyte != nullptr && analytes().ownRange(analyte->code).has_value());
    m_rename->setEnabled(added);
    m_hide->setEnabled(added);
    m_hide->setText(added && analyte->hidden ? QStringLiteral("表示する") : QStringLiteral("隠す"));
    m_hide->setAccessibleName(m_hide->text());
    m_up->setEnabled(added && order.first() != analyte);
    m_down->setEnabled(added && order.last() != analyte);
    m_remove->setEnabled(added);
}

// One dialog at a time, modal to this window; it deletes itself when closed.
template <class Dialog> void AnalytesWindow::openDialog(const QString& code)
{
    if (findChild<QDialog*>())
        return;
    if constexpr (std::is_same_v<Dialog, RangeDialog>) {
        if (!analytes().byCode(code))
            return;
    }
    auto* dialog = new Dialog(this, code);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void AnalytesWindow::resetRange()
{
    QString error;
    if (!analytes().setOwnRange(selectedCode(), std::nullopt, &error))
        showMessage(this, error, windowCaption());
}

void AnalytesWindow::toggleHidden()
{
    const Analyte* analyte = analytes().byCode(selectedCode());
    QString error;
    if (analyte && !analytes().setHidden(analyte->code, !analyte->hidden, &error))
        showMessage(this, error, windowCaption());
}

void AnalytesWindow::moveSelected(int steps)
{
    const QString code = selectedCode();
    QString error;
    if (!analytes().move(code, steps, &error))
        showMessage(this, error, windowCaption());
    select(code);
}

void AnalytesWindow::removeSelected()
{
    const Analyte* analyte = analytes().byCode(selectedCode());
    if (!analyte || analyte->isFixed())
        return;
    const QString code = analyte->code;
    const QString question =
        QStringLiteral("「%1」を削除しますか？\n項目の基準範囲も削除されます。")
            .arg(analyte->caption);
    if (showMessage(this, question, windowCaption(), MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    QString error;
    if (!analytes().remove(code, &error))
        showMessage(this, error, windowCaption());
}

} // namespace talvane
