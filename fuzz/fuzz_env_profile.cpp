// The environment file `ovrin/env.json`: its text to a profile, the service
// entries and URLs built from it, and the compact form written back.

#include "endpointprofile.h"
#include "fuzzsupport.h"
#include "request.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const auto value = ovrin::parseOrderedJson(fuzz::bytes(data, size), &error);
    FUZZ_CHECK(value.has_value() == error.isEmpty());
    if (!value)
        return 0;

    ovrin::EndpointProfile profile(*value);
    for (const char *name : {"console_api", "local_api", "chain_api"}) {
        const auto service = profile.service(name);
        const auto target = profile.target(name);
        FUZZ_CHECK(!service || (target && *target == service->target));
        if (service) {
            const QString url = ovrin::buildServiceUrl(*service, QStringLiteral("Get/Running/State"));
            FUZZ_CHECK(url.startsWith(service->target));
        }
    }

    // What is written back reads back as the same profile.
    const QByteArray written = profile.toCompactJson();
    const auto reread = ovrin::parseOrderedJson(written, &error);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(ovrin::EndpointProfile(*reread).toCompactJson() == written);

    // The settings screen edits targets in place and nothing else.
    ovrin::EndpointProfile edited = profile;
    const QString origin = QStringLiteral("http://127.0.0.1:9091");
    if (edited.setTarget("local_api", origin)) {
        FUZZ_CHECK(edited.target("local_api") == origin);
        FUZZ_CHECK(edited.json().size() == profile.json().size());
    } else {
        FUZZ_CHECK(edited == profile);
    }
    return 0;
}
