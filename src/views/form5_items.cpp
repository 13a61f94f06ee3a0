#include "form5_items.h"

#include "app/tool_window.h"
#include "app/twips.h"
#include "store/list_input.h"

#include <QListWidget>

namespace talvane {

Form5::Form5() : m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Blood Cell List"));
    makeFixedToolWindow(this, 6405, 5655);
    centreOnFirstShow(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setGeometry(twRect(0, 0, 6375, 5640));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    // A missing or unreadable file leaves the list empty.
    const ListFile file = readListFile(QStringLiteral("bl.dat"), kMaxFileBytes);
    m_list->addItems(file.items);
}

} // namespace talvane
