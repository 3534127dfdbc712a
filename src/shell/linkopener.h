#pragma once

#include <QString>

namespace ovrin::shell {

// Whether a link may go to the system's default handler: it must match
// AppConfig::linkPattern (mailto:, tel:, http:// or https:// followed by a
// word character and more).
[[nodiscard]] bool linkAllowed(const QString &url);

// Hands an allowed link to the system's default handler. False when the link
// is refused or the system could not open it. Main thread.
bool openLink(const QString &url);

} // namespace ovrin::shell
