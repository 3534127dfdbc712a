// Verifying a 200 MB update package against sha512sum of the same file, and
// the peak memory growth of a whole update check (feed, download, verify,
// install) of that package from a loopback server.
//
// Prints:
//   verify_200mb_ratio: X      sha512sum time / verify time (goal >= 0.8)
//   update_rss_growth: X MiB   peak RSS growth during the check (goal < 16)

#include "installer.h"
#include "minisign.h"
#include "updatecheck.h"
#include "updatetestkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <limits>
#include <vector>

using namespace ovrin;
using namespace ovrin::update;
using namespace ovrin::update::test;

namespace {

// Writes a pseudo-random package into a temporary folder, signs it with a test key and uses that
// one file for both measurements. First sha512sum and the minisign verification take turns on it;
// then an UpdateCheck fetches and installs it, with scripted answers in place of a user. Memory
// growth is read from the kernel's peak counter, which therefore has to be reset after the earlier
// work and before the check starts. A failed step ends the run with exit code 1, but missing a
// goal does not.
constexpr qint64 kPackageBytes = 200LL * 1000 * 1000;
constexpr int kRounds = 3;

// Writes exactly kPackageBytes and returns false on the first failed or short write. The content
// is the same on each run, because the generator starts from a fixed value.
bool makePackage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint64> chunk(1 << 17); // 1 MiB of pseudo-random words
    // The start value must not be 0: the shifts and XORs below turn 0 into 0 again, and the file
    // would hold nothing but zeros.
    quint64 x = 0x9E3779B97F4A7C15ULL;
    qint64 written = 0;
    while (written < kPackageBytes) {
        for (quint64 &w : chunk) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        auto *bytes = reinterpret_cast<char *>(chunk.data());
        // Only the first chunk is patched, so the file begins like an ELF executable. The literal
        // is split because the E would otherwise be read as another hex digit of the \x escape.
        if (written == 0)
            std::memcpy(bytes,
                        "\x7f"
                        "ELF",
                        4);
        // The last chunk is cut to fit: 190 full chunks make 199,229,440 bytes, which leaves
        // 770,560 for the final write.
        const qint64 n = std::min<qint64>(qint64(chunk.size() * sizeof(quint64)), kPackageBytes - written);
        if (file.write(bytes, n) != n)
            return false;
        written += n;
    }
    return file.flush();
}

// Kibibytes of a field of /proc/self/status, or -1.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The field name has to include its colon, since all that follows is taken as the value:
        // "VmHWM:   20480 kB" is trimmed and split at the space, giving 20480.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resets the peak RSS to the current RSS (Linux 4.0 and later).
bool resetPeakRss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Answers questions from a fixed list, in order, and says no once the list is used up.
class YesAsker : public UpdateAsker
{
public:
    explicit YesAsker(QList<bool> answers) : m_answers(std::move(answers)) {}
    void ask(const QString &, const QString &, std::function<void(bool)> answer) override
    {
        const bool yes = m_answers.value(m_asked++, false);
        // The answer is given from the event loop, after ask has returned, so the caller is not
        // re-entered in the middle of its own call. The callback moves into the lambda because it
        // has to outlive this function.
        QTimer::singleShot(0, [answer = std::move(answer), yes] { answer(yes); });
    }

private:
    QList<bool> m_answers;
    int m_asked = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Holds the package, the download and the installed file; the folder is removed when main
    // returns, also on the early error returns.
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    if (!dir.isValid() || !makePackage(package)) {
        std::fprintf(stderr, "cannot make the package in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const TestKey key;
    const auto publicKey = minisign::PublicKey::fromBase64(key.publicKeySetting());
    const auto signature = minisign::Signature::parse(key.signFile(package));
    if (!publicKey || !signature)
        return 1;

    // Both read the file from the page cache: the first sha512sum warms it.
    double shaMs = std::numeric_limits<double>::max();
    // The fastest of the rounds counts, as it is the least disturbed by other load. Starting from
    // the largest double lets the first round replace it.
    double verifyMs = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QProcess sha;
        sha.setStandardOutputFile(QProcess::nullDevice());
        sha.start(QStringLiteral("sha512sum"), {package});
        // A program that cannot be started is noticed here too, because start itself reports
        // nothing. The measured time includes launching the process.
        if (!sha.waitForFinished(120000) || sha.exitCode() != 0) {
            std::fprintf(stderr, "sha512sum failed\n");
            return 1;
        }
        shaMs = std::min(shaMs, timer.nsecsElapsed() / 1e6);

        timer.restart();
        const auto verified = minisign::verifyFile(package, signature.value(), publicKey.value());
        if (!verified) {
            std::fprintf(stderr, "verification failed: %s\n", qPrintable(verified.error()));
            return 1;
        }
        verifyMs = std::min(verifyMs, timer.nsecsElapsed() / 1e6);
    }
    std::printf("sha512sum_200mb: %.1f ms\n", shaMs);
    std::printf("verify_200mb: %.1f ms\n", verifyMs);
    // Above 1 means that verifying is faster than sha512sum: 400 ms against 500 ms for verifying
    // gives 0.80.
    std::printf("verify_200mb_ratio: %.2f\n", shaMs / verifyMs);
    // Output to a pipe is buffered; flushing now keeps these figures even if the update check
    // hangs or crashes.
    std::fflush(stdout);

    // The whole check, with the package streamed from disk by the server.
    FeedServer server;
    server.setRoute(QStringLiteral("/pkg"), FeedServer::Route::fromFile(package));
    const QJsonObject feed{{"version", "0.0.2"},
                           {"notes", "bench"},
                           {"url", server.origin() + "/pkg"},
                           {"signature", QString::fromLatin1(key.signFile(package).toBase64())}};
    server.setRoute(QStringLiteral("/linux/x86_64/0.0.1"), FeedServer::Route::bytes(QJsonDocument(feed).toJson()));
    const QString target = dir.filePath(QStringLiteral("ovrin-node-client"));
    {
        // Gives the installer an existing file to replace. The inner scope closes it, and so
        // writes out its 8 bytes, before the check begins.
        QFile old(target);
        if (!old.open(QIODevice::WriteOnly)
            || old.write("\x7f"
                         "ELF old")
                   != 8)
            return 1;
    }

    UpdateSettings settings;
    settings.active = true;
    settings.productName = QStringLiteral("ovrin-node-client");
    settings.version = QStringLiteral("0.0.1");
    // With the target, arch and version set here this expands to /linux/x86_64/0.0.1, which must
    // match the feed route registered above.
    settings.feedTemplate = server.origin() + QStringLiteral("/{{target}}/{{arch}}/{{current_version}}");
    settings.publicKey = key.publicKeySetting();
    settings.target = QStringLiteral("linux");
    settings.arch = QStringLiteral("x86_64");
    UpdateCheck::Options options;
    options.downloadFolder = dir.path();
    options.installer = std::make_shared<ExecutableInstaller>(target);
    // Reports success without restarting anything, so this process lives on to print its figures.
    options.restart = [](const QString &) { return true; };
    // Yes to the first question and no to any later one. The asker is declared before the check,
    // which holds a pointer to it, and so is destroyed after it.
    YesAsker asker({true, false});
    UpdateCheck check(settings, &asker, options);

    // Reset as late as possible, because making and verifying the package may already have raised
    // the peak. Without a reset the base is that earlier peak, and growth that stays below it
    // prints as 0.
    const bool reset = resetPeakRss();
    const qint64 baseKiB = reset ? statusKiB("VmRSS:") : statusKiB("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&check, &UpdateCheck::finished, &app, &QCoreApplication::quit);
    check.start();
    app.exec();
    // The peak counter keeps its highest value, so memory that was used briefly and given back
    // during the check still counts.
    const qint64 peakKiB = statusKiB("VmHWM:");
    if (check.outcome() != UpdateCheck::Outcome::Installed) {
        std::fprintf(stderr, "the check did not install the package\n");
        return 1;
    }
    std::printf("update_check_200mb: %.0f ms\n", timer.nsecsElapsed() / 1e6);
    std::printf("update_rss_growth: %.1f MiB%s\n", (peakKiB - baseKiB) / 1024.0,
                reset ? "" : " (peak not resettable: growth over the earlier peak)");
    return 0;
}
