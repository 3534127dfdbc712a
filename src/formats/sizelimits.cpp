#include "sizelimits.h"

#include <QtGlobal>

namespace ovrin {

const Limits &limits()
{
    static const Limits l{qint64(OVRIN_MAX_ENV_FILE_BYTES), qMax(1, int(OVRIN_MAX_LOOKUPS_IN_FLIGHT)),
                          qMax(2, int(OVRIN_MAX_SHOWN_TEXT_CHARS)),
                          // Never below the shown limit, so that what is shown stays the same.
                          qMax(qMax(2, int(OVRIN_MAX_SHOWN_TEXT_CHARS)) + 1, int(OVRIN_MAX_REPLY_TEXT_CHARS)),
                          qMax(1, int(OVRIN_MAX_REPLY_LIST_ELEMENTS))};
    return l;
}

} // namespace ovrin
