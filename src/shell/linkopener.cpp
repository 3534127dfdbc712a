#include "linkopener.h"

#include "appconfig.h"
#include "shelllog.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace ovrin::shell {

bool linkAllowed(const QString &url)
{
    // \w covers letters of every script, as in the pattern's own dialect.
    static const QRegularExpression pattern(appConfig().linkPattern, QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(url).hasMatch();
}

bool openLink(const QString &url)
{
    if (!linkAllowed(url)) {
        qCWarning(lcShell) << "link refused:" << url;
        return false;
    }
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace ovrin::shell
