// The update feed's reply: the offer, its version against the running one,
// the dialog text and the signature it carries.

#include "fuzzsupport.h"
#include "minisign.h"
#include "updatefeed.h"

// Hands the input to the update parser as if it were the feed's reply, under fixed settings, and
// checks the offer that comes out; a rejected input ends the run early. No request is sent.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ovrin::update::UpdateSettings settings;
    settings.active = true;
    settings.productName = QStringLiteral("ovrin-node-client");
    settings.version = QStringLiteral("0.0.1");
    settings.feedTemplate = QStringLiteral("https://127.0.0.1:8443/{{target}}/{{arch}}/{{current_version}}");
    settings.target = QStringLiteral("linux");
    settings.arch = QStringLiteral("x86_64");
    const QUrl feed = ovrin::update::feedUrl(settings);

    const auto offer = ovrin::update::parseFeed(fuzz::bytes(data, size), settings, feed);
    if (!offer)
        return 0;
    const QString scheme = offer.value().packageUrl.scheme();
    // Plain http passes too: what is ruled out is an offer whose package address has another
    // scheme or none.
    FUZZ_CHECK(scheme == u"https" || scheme == u"http");
    FUZZ_CHECK(!offer.value().version.isEmpty());
    (void)ovrin::update::isNewer(offer.value().version, settings.version);
    const QString message = ovrin::update::offerMessage(settings, offer.value());
    // The notes must close the text unchanged; empty notes pass trivially.
    FUZZ_CHECK(message.endsWith(offer.value().notes));
    (void)ovrin::update::minisign::Signature::parse(offer.value().signature);
    return 0;
}
