#pragma once

// Shared by the screen view-model tests: the loopback simulator with the
// endpoints pointed at it, the request log in the client's terms, and the
// capture of the screens' log lines (UiLog).

#include "consoleservice.h"
#include "logcapture.h"
#include "nodeservice.h"
#include "rowtable.h"
#include "simulator.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>

namespace ovrin::test {

// The cells of a table row on its current page, as shown; none past the end.
inline QStringList cells(RowTable *table, int row)
{
    return table->data(table->index(row), RowTable::CellsRole).toStringList();
}

class ScreenFixture
{
public:
    ScreenFixture() : sim(options()) {}

    // Starts the simulator and makes the endpoints use it.
    [[nodiscard]] bool start()
    {
        return sim.start()
               && home.writeEnv(
                   envJson(QString::fromStdString(sim.nodeOrigin()), QString::fromStdString(sim.consoleOrigin())))
               && services.start();
    }

    // The operations the client sent, oldest first, without the probes of settle().
    QStringList operations() const
    {
        QStringList ops;
        for (const auto &request : sim.requests()) {
            const QString op = QString::fromStdString(request.operation);
            if (op != QLatin1String(kNodeProbe) && op != QLatin1String(kConsoleProbe))
                ops.append(op);
        }
        return ops;
    }

    // The JSON body of the `index`th request of an operation.
    QJsonObject body(const std::string &operation, std::size_t index = 0) const
    {
        const auto requests = sim.requests(operation);
        if (index >= requests.size())
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(requests[index].body)).object();
    }

    // Sends one request to each service and waits for both replies, so that
    // a request the client sent before now has had its chance to arrive.
    [[nodiscard]] bool settle()
    {
        QObject context;
        int replies = 0;
        services->node().getRunningTp(&context, [&](Reply<double>) { ++replies; });
        services->console().globalStatistics(&context, [&](Reply<NetworkTotals>) { ++replies; });
        return QTest::qWaitFor([&] { return replies == 2; }, 10000);
    }

    // Opens a screen's view-model and waits until its steps have ended.
    template <typename ViewModel>
    std::unique_ptr<ViewModel> openAndWait()
    {
        auto vm = std::make_unique<ViewModel>();
        vm->setServices(services.get());
        vm->load();
        if (!QTest::qWaitFor([&] { return !vm->loading(); }, 10000))
            qWarning("the view-model did not finish loading");
        return vm;
    }

    static constexpr char kNodeProbe[] = "get/running/tp";
    static constexpr char kConsoleProbe[] = "client/globalstatistics";

    sim::Simulator sim;
    TempHome home;
    TestServices services;

private:
    static sim::Simulator::Options options()
    {
        sim::Simulator::Options o;
        o.seed = 3;
        o.threads = 16;
        return o;
    }
};

} // namespace ovrin::test
