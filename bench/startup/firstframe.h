#pragma once

// Shared by the two start-up programs: at the window's first frameSwapped,
// print how long the process has existed and its peak RSS, then end at once.
//
// Lines printed:
//   first_frame_monotonic_ns: <CLOCK_MONOTONIC at the first frame>
//   startup_ms: <ms from the process start (/proc/self/stat) to the first frame> ms
//   rss_mib: <VmHWM at the first frame> MiB
//
// The process start in /proc/self/stat counts in clock ticks (10 ms), so a
// caller that wants a finer figure takes the monotonic time just before it
// starts the program and subtracts it from the first line.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <unistd.h>

namespace ovrin::bench {

inline long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Milliseconds since the kernel started this process; -1 when unknown.
inline double msSinceProcessStart()
{
    std::FILE *f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name in field 2 may hold spaces: count fields after its ')'.
    const std::string stat(buf);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char *p = stat.c_str() + close + 2; // field 3
    unsigned long long startTicks = 0;
    for (int field = 3; field <= 22 && *p; ++field) {
        if (field == 22)
            startTicks = std::strtoull(p, nullptr, 10);
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = double(boot.tv_sec) * 1e3 + double(boot.tv_nsec) / 1e6;
    return nowMs - double(startTicks) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// VmHWM of this process in MiB; -1 when unknown.
inline double peakRssMiB()
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
            break;
    }
    std::fclose(f);
    return kib < 0 ? -1 : kib / 1024.0;
}

inline void dumpSmaps()
{
    if (const char *to = std::getenv("OVRIN_BENCH_SMAPS")) {
        std::FILE *in = std::fopen("/proc/self/smaps", "r");
        std::FILE *out = std::fopen(to, "w");
        char buf[65536];
        size_t n;
        while (in && out && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
            std::fwrite(buf, 1, n, out);
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
    }
}

// Prints the first frame's figures (the lines above).
inline void printFirstFrameFigures()
{
    const long long now = monotonicNs();
    const double sinceStart = msSinceProcessStart();
    const double rss = peakRssMiB();
    std::printf("first_frame_monotonic_ns: %lld\n", now);
    std::printf("startup_ms: %.1f ms\n", sinceStart);
    std::printf("rss_mib: %.1f MiB\n", rss);
    std::fflush(stdout);
}

// Ends the process at `window`'s first frameSwapped, after printing the
// figures and running `cleanup` (temporary folders: nothing else is torn down).
inline void exitAtFirstFrame(QQuickWindow *window, std::function<void()> cleanup = {})
{
    // Direct: with a threaded render loop the signal comes from the render thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [cleanup] {
            printFirstFrameFigures();
            dumpSmaps();
            if (cleanup)
                cleanup();
            std::_Exit(0);
        },
        Qt::DirectConnection);
}

// Loads `document`, a Window, into `engine`, shows it and runs the event loop
// until its first frame ends the process; 1, with a message naming
// `program`, when no window comes of it.
inline int showUntilFirstFrame(QQmlApplicationEngine &engine, const QByteArray &document, const char *program)
{
    engine.loadData(document);
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "%s: the window could not be created\n", program);
        return 1;
    }
    exitAtFirstFrame(window);
    window->show();
    return QGuiApplication::exec();
}

} // namespace ovrin::bench
