#pragma once

// Limits against hostile sizes, compiled in with the rest of the
// configuration (cmake -D...).

#include <QtGlobal>

namespace ovrin {

struct Limits
{
    qint64 maxEnvFileBytes = 0; // a larger environment file is a read failure
    int maxLookupsInFlight = 0; // revenue lookups of one account list in flight at once
    int maxShownTextChars = 0; // a longer text from a service is shown cut, with "…"
    int maxReplyTextChars = 0; // a longer text in a reply is cut, with "…", as it arrives
    // A longer list in a reply keeps its first elements, as it arrives. With
    // the texts' limit and the relay's byte limit it bounds what a screen
    // keeps; the screens make only the elements in sight.
    int maxReplyListElements = 0;
};

const Limits &limits();

} // namespace ovrin
