// SPDX-License-Identifier: GPL-3.0-or-later
#include "review_list.h"

#include "app/fonts.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "store/test_catalogue.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace talvane {

namespace {

QString range(const char* code, const char* limits)
{
    return QString::fromUtf8(code) + QStringLiteral(" (") + QString::fromUtf8(limits) +
           QLatin1Char(')');
}

ReviewList::Config historyConfig()
{
    // The history list is form Form1, the category lists below Form8 to Form11: tests and tools
    // find them by those names.
    ReviewList::Config config{"Form1", "Talvane", 120, 120, 10695, 5055, 11025, 5175, true, {}, {}};
    for (const TestItem& item : TestCatalogue::items()) {
        config.boxes << item.number + 1;
        config.headers << item.header();
    }
    return config;
}

// clang-format off
ReviewList::Config basicConfig()
{
    return {"Form8", "Blood Cell Basic ", 0, 0, 9855, 4695, 9855, 4695, false,
            {2, 4, 16, 27, 34, 58},
            {range("WBC", "43.0～80.0"), range("HB", "12.4～17.2"), range("SEG", "38.0～58.0"),
             range("PL-C", "18.0～34.0"), range("CRP", "0.0～0.4"), range("LDH", "250～500")}};
}

ReviewList::Config bccConfig()
{
    return {"Form9", "BCC List", 0, 0, 9615, 4455, 9615, 4455, false,
            {2, 3, 4, 5, 6, 7, 8},
            {range("WBC", "43.0～80.0"), range("RBC", "450.0～510.0"), range("HB", "12.4～17.2"),
             range("HT", "38.0～54.0"), range("MCV", "83.0～93.0"), range("MCH", "27.0～32.0"),
             range("MCHC", "32.0～36.0")}};
}

ReviewList::Config anaConfig()
{
    return {"Form10", "ANA", 0, 0, 9375, 4815, 9375, 4815, false,
            {2, 9, 10, 15, 16, 17, 18},
            {range("WBC", "43.0～80.0"), range("BAS", "0.0～1.0"), range("EOS", "0.2～6.8"),
             range("ST", "2.0～13.0"), range("SEG", "38.0～58.0"), range("LY", "26.6～46.6"),
             range("MON", "2.3～7.7")}};
}

ReviewList::Config liverConfig()
{
    return {"Form11", "Liver", 0, 0, 9735, 4575, 9735, 4575, false,
            {46, 47, 48, 49, 50, 51, 52, 53, 54},
            {range("TTT", "0.0～4.0"), range("ZTT", "4.0～12.0"), range("BIL-T", "0.2～1.0"),
             range("BIL-D", "0.0～0.2"), range("AST", "12.0～40.0"), range("ALT", "10.0～45.0"),
             range("ALP", "80.0～230.0"), range("CHE", "350.0～750.0"), range("G-GTP", "5.0～60.0")}};
}
// clang-format on

} // namespace

ReviewList::ReviewList(const Config& config) : m_list(new QTreeWidget(this)), m_boxes(config.boxes)
{
    setObjectName(QString::fromLatin1(config.objectName));
    setWindowTitle(QString::fromUtf8(config.caption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(twSize(config.clientWidth, config.clientHeight));
    centreOnFirstShow(this);

    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setGeometry(
        twRect(config.listLeft, config.listTop, config.listWidth, config.listHeight));
    m_list->setFont(uiFont(config.boldFont ? 9.75 : 9, config.boldFont));
    // The header row is in the list's font family, bold, 9.75 pt. The sections are painted on
    // the header's viewport and through the model's font role; the application style sheet
    // resets the viewport's font, so both are set.
    const QFont headerFont = uiFont(9.75, true);
    m_list->header()->setFont(headerFont);
    m_list->header()->viewport()->setFont(headerFont);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(false);

    // Every column is a fifth of the list's width, so about five show at a time.
    QStringList headers{QStringLiteral("Days")};
    headers << config.headers;
    m_list->setColumnCount(static_cast<int>(headers.size()));
    m_list->setHeaderLabels(headers);
    for (int column = 0; column < headers.size(); ++column)
        m_list->headerItem()->setFont(column, headerFont);
    const int width = m_list->width() / 5;
    for (int column = 0; column < headers.size(); ++column)
        m_list->setColumnWidth(column, width);
}

void ReviewList::addRow(const QString& date, const QStringList& values)
{
    QStringList texts{date};
    texts << values;
    m_list->addTopLevelItem(new QTreeWidgetItem(texts));
}

HistoryList::HistoryList() : ReviewList(historyConfig()) {}
CoreValuesList::CoreValuesList() : ReviewList(basicConfig()) {}
RedCellList::RedCellList() : ReviewList(bccConfig()) {}
DifferentialList::DifferentialList() : ReviewList(anaConfig()) {}
LiverList::LiverList() : ReviewList(liverConfig()) {}

} // namespace talvane
