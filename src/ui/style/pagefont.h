#pragma once

#include <QStringList>

namespace ovrin {

// The page's font list, first choice first. An item takes one family, the
// first; the others stand in for it, in this order, where it is missing.
inline const QStringList kPageFonts{
    QStringLiteral("Inter"),      QStringLiteral("-apple-system"),  QStringLiteral("BlinkMacSystemFont"),
    QStringLiteral("Segoe UI"),   QStringLiteral("Roboto"),         QStringLiteral("Oxygen"),
    QStringLiteral("Ubuntu"),     QStringLiteral("Cantarell"),      QStringLiteral("Fira Sans"),
    QStringLiteral("Droid Sans"), QStringLiteral("Helvetica Neue"), QStringLiteral("sans-serif")};

// Makes the families after the first stand in for it, in order.
void installFontList(const QStringList &families);

} // namespace ovrin
