// Semantic versions: parsing, the text form and precedence.
// Input: two version texts separated by a NUL.

#include "fuzzsupport.h"
#include "semver.h"

using ovrin::SemVer;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [first, second] = fuzz::splitAtNul(fuzz::bytes(data, size));
    QString error;
    const auto a = SemVer::parse(QString::fromUtf8(first), &error);
    FUZZ_CHECK(a || !error.isEmpty());
    const auto b = SemVer::parse(QString::fromUtf8(second));
    if (a) {
        // The text form reads back as the same version, build metadata included.
        const auto again = SemVer::parse(a->toString());
        FUZZ_CHECK(again && *again == *a && again->build == a->build && again->toString() == a->toString());
    }
    if (a && b) {
        const auto ab = *a <=> *b;
        const auto ba = *b <=> *a;
        FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
        FUZZ_CHECK((*a == *b) == (ab == 0));
    }
    return 0;
}
