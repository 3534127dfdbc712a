/*
 * Stores the page and the settled flag before signalling a change, so slots read the new value.
 */
#include "pagestate.h"

namespace ovrin {

void PageState::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

void PageState::setSettled(bool settled)
{
    if (m_settled == settled)
        return;
    m_settled = settled;
    Q_EMIT settledChanged();
}

} // namespace ovrin
