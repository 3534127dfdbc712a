// The exporter's probe target and its allow-list: `target=` of /probe, and
// an owner's entry of --allow-target matched against it.
// Input: the target, a NUL, the allow-list entry.

#include "exporter.h"
#include "fuzzsupport.h"
#include "targetpolicy.h"

#include <QUrl>

using ovrin::ctl::probeTarget;
using ovrin::ctl::TargetPolicy;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [targetBytes, entryBytes] = fuzz::splitAtNul(fuzz::bytes(data, size));
    QString problem;
    const auto origin = probeTarget(QString::fromUtf8(targetBytes), &problem);
    FUZZ_CHECK(origin || !problem.isEmpty());
    if (origin) {
        // An http or https origin and nothing else, which reads back as itself.
        const QUrl url(*origin, QUrl::StrictMode);
        FUZZ_CHECK(url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https"));
        FUZZ_CHECK(!url.host().isEmpty() && url.userInfo().isEmpty());
        FUZZ_CHECK(url.path().isEmpty() && !url.hasQuery() && !url.hasFragment());
        QString again;
        const auto twice = probeTarget(*origin, &again);
        FUZZ_CHECK(twice && *twice == *origin);
    }

    TargetPolicy policy;
    QString why;
    const bool added = policy.add(QString::fromUtf8(entryBytes), &why);
    FUZZ_CHECK(added || !why.isEmpty());
    FUZZ_CHECK(added != policy.isEmpty());
    if (origin) {
        const bool allowed = policy.allows(QUrl(*origin));
        // An empty list allows nothing; the same question has the same answer.
        FUZZ_CHECK(!allowed || added);
        FUZZ_CHECK(allowed == policy.allows(QUrl(*origin)));
        // A target's own host, as an entry, lets it through.
        TargetPolicy own;
        const QUrl url(*origin);
        const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
        if (own.add(host, &why))
            FUZZ_CHECK(own.allows(url));
    }
    return 0;
}
