// SPDX-License-Identifier: GPL-3.0-or-later
#include "item_list.h"

#include "app/message_box.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "app/window_place.h"
#include "store/list_input.h"

#include <QListWidget>
#include <QResizeEvent>

#include <algorithm>

namespace talvane {

ItemList::ItemList() : m_list(new QListWidget(this))
{
    // This window is form Form5: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Blood Cell List"));
    makeFixedToolWindow(this, 6405, 5655);
    // A long list is easier to read in a larger window: only the first size is fixed.
    setMinimumSize(twSize(1500, 1500));
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    centreOnFirstShow(this);
    keepWindowPlace(this, QStringLiteral("items"));
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setGeometry(twRect(0, 0, 6375, 5640));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    // A missing file leaves the list empty; a file that cannot be used or is cut is said so.
    const ListFile file = readListFile(QStringLiteral("bl.dat"), kMaxFileBytes);
    m_list->addItems(file.items);
    if (!file.error.isEmpty()) {
        showMessage(
            this, QStringLiteral("項目ファイル \"bl.dat\" を読み取れません。\n%1").arg(file.error),
            QStringLiteral("Blood Cell List"));
    } else if (file.truncated) {
        showMessage(this,
                    QStringLiteral("項目ファイル \"bl.dat\" が大きすぎるため、最初の %1 KB（%2 "
                                   "項目）だけを表示しています。")
                        .arg(kMaxFileBytes / 1024)
                        .arg(file.items.size()),
                    QStringLiteral("Blood Cell List"));
    }
}

void ItemList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The list keeps its designed margins to the window's right and bottom edges.
    m_list->resize(std::max(0, width() - tw(6405 - 6375)), std::max(0, height() - tw(5655 - 5640)));
}

} // namespace talvane
