#pragma once

#include "expected.h"
#include "shellservices.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <optional>

// The shell services a test program works with: the test class builds them in
// initTestCase (after pointing HOME where it wants) and sets this.
inline ovrin::shell::ShellServices *g_shell = nullptr;

// Runs one asynchronous shell service with a fresh context object and waits
// for its answer. Also fails when the answer came synchronously, inside the
// call, or off the main thread, which no service may do.
template <typename T, typename Start>
ovrin::Expected<T> awaitService(Start start, int timeoutMs = 60000)
{
    QObject context;
    std::optional<ovrin::Expected<T>> result;
    bool inCall = true;
    bool synchronous = false;
    bool offMainThread = false;
    start(&context, [&](ovrin::Expected<T> r) {
        synchronous = inCall;
        offMainThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        result.emplace(std::move(r));
    });
    inCall = false;
    if (!QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs))
        return ovrin::Expected<T>::failure(QStringLiteral("<no answer>"));
    if (synchronous)
        return ovrin::Expected<T>::failure(QStringLiteral("<answered inside the call>"));
    if (offMainThread)
        return ovrin::Expected<T>::failure(QStringLiteral("<answered off the main thread>"));
    return std::move(*result);
}
