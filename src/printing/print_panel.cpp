// SPDX-License-Identifier: GPL-3.0-or-later
#include "print_panel.h"

#include "app/page_printing.h"
#include "result_sheet.h"

#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/tool_window.h"
#include "app/twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QPushButton>

namespace talvane {

namespace {

// The panel's buttons are stacked in one column, all of one size.
QPushButton* addPanelButton(QWidget* parent, const char* name, const QString& caption, int top)
{
    QPushButton* button = addButton(parent, name, caption, 120, top, 2175, 615);
    button->setAutoDefault(false);
    return button;
}

} // namespace

PrintPanel::PrintPanel()
{
    // This window is form Form16: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("print"));
    makeFixedToolWindow(this, 2430, 5295);
    // Placed by its own coordinates beside the sheet, not centred: the client area's corner.
    setGeometry(QRect(QPoint(tw(9645), tw(2010)), size()));

    // Created in tab order: 印刷 first, so it holds the focus when the panel opens.
    m_printButton = addPanelButton(this, "Command1", QStringLiteral("印刷"), 4560);
    m_closeButton = addPanelButton(this, "Command2", QStringLiteral("表示を閉じる"), 3840);
    m_colourButton = addPanelButton(this, "Command3", QStringLiteral("異常変色表示"), 2400);
    m_blackButton = addPanelButton(this, "Command4", QStringLiteral("黒色表示"), 3120);
    m_printButton->setFocus();
    // After the buttons in the tab order; off until chosen, so the sheet looks as it always did.
    m_marks = new QCheckBox(QStringLiteral("H/L の印を付ける"), this);
    m_marks->setObjectName(QStringLiteral("chkMarks"));
    m_marks->setGeometry(twRect(120, 1800, 2175, 375));
    m_marks->setToolTip(QStringLiteral("高い値の横に H、低い値の横に L を付けます"
                                       "（白黒で印刷しても分かります）"));
    connect(m_marks, &QCheckBox::toggled, this, [](bool on) {
        if (auto* sheet = forms().find<ResultSheet>())
            sheet->setHighLowMarks(on);
    });

    connect(m_colourButton, &QPushButton::clicked, this, &PrintPanel::colourSheet);
    connect(m_blackButton, &QPushButton::clicked, this, &PrintPanel::blackenSheet);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_printButton, &QPushButton::clicked, this, &PrintPanel::print);

    // Load: nothing is coloured yet.
    showSheetColours(SheetColours::Black);
}

void PrintPanel::colourSheet()
{
    if (auto* sheet = forms().find<ResultSheet>())
        sheet->colourValues(true);
    showSheetColours(SheetColours::Coloured);
}

void PrintPanel::blackenSheet()
{
    if (auto* sheet = forms().find<ResultSheet>())
        sheet->colourValues(false);
    showSheetColours(SheetColours::Black);
}

// Only the button that changes the sheet's look is enabled.
void PrintPanel::showSheetColours(SheetColours colours)
{
    m_colourButton->setEnabled(colours == SheetColours::Black);
    m_blackButton->setEnabled(colours == SheetColours::Coloured);
}

void PrintPanel::print()
{
    if (showMessage(this, QStringLiteral("印刷を実行します。よろしいですか？"),
                    QStringLiteral("確認"), MessageButtons::OkCancel) != MessageAnswer::Ok) {
        showMessage(this, QStringLiteral("印刷は中止されました"), QStringLiteral("確認"));
        return;
    }
    auto* sheet = forms().find<ResultSheet>();
    if (!sheet)
        return;
    // Nothing printed: the print button stays enabled, and the page can go to a PDF file.
    if (printWithPdfFallback(this, sheet, QStringLiteral("Talvane"), QStringLiteral("印刷")))
        m_printButton->setEnabled(false);
}

void PrintPanel::closeEvent(QCloseEvent* event)
{
    // The panel and the sheet go together.
    if (!forms().isEnding()) {
        if (auto* sheet = forms().find<ResultSheet>())
            sheet->close();
    }
    event->accept();
}

} // namespace talvane
