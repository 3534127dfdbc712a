/*
 * Hands a font list to Qt, replacing whatever substitutes its first family had.
 */
#include "pagefont.h"

#include <QFont>

namespace ovrin {

void installFontList(const QStringList &families)
{
    if (families.isEmpty())
        return;
    QFont::removeSubstitutions(families.first());
    QFont::insertSubstitutions(families.first(), families.mid(1));
}

} // namespace ovrin
