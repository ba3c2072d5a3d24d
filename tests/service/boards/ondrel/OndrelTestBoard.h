#pragma once

// An Ondrel driver and evaluator on the caller's thread, with the resource
// list it is given, behind a link that runs every job at once (as the board's
// thread would at its next poll step): the windows' tests and the gallery.
// Header-only.

#include "service/boards/ondrel/BoardLink.h"
#include "service/boards/ondrel/DevConfig.h"
#include "service/boards/ondrel/Driver.h"

#include <QList>
#include <QPair>
#include <QPointer>

#include <memory>

namespace DevOndrel_v1_00 {

class DirectLink : public BoardLink
{
public:
    explicit DirectLink(Driver *driver) : m_driver(driver)
    {
        Eval *e = driver->eval();
        connect(e, &DevEval::signalViewValue, this,
                [this](qint32 kind, quint16 index, const DevViewValue &v) {
                    emit signalViewValue(kind, index, v.status, v.read, v.write);
                });
        connect(e, &DevEval::signalViewText, this, &BoardLink::signalViewText);
        connect(e, &DevChannelEval::signalDataReadWrite, this, &BoardLink::signalDataReadWrite);
        connect(e, &DevEval::signalScriptResult, this, &BoardLink::signalScriptResult);
        connect(e, &DevEval::signalScriptDebug, this, &BoardLink::signalScriptDebug);
    }

    bool post(Job job) override
    {
        ++jobs;
        job(*m_driver);
        return true;
    }

    int jobs = 0;

private:
    Driver *m_driver;
};

struct TestBoard
{
    // Resource kinds 1 to 3 are the settings blocks, 4 to 12 the control kinds 1 to 9.
    using Resources = QList<QPair<int, int>>;

    PackInfo identity{1, 5, 1, 0};
    Driver driver{nullptr, &identity};
    std::unique_ptr<DirectLink> link;

    explicit TestBoard(const Resources &resources)
    {
        QByteArray d(Eval::DescriptorSize, '\0');
        for (int i = 0; i < resources.size() && 2 * i + 1 < d.size(); ++i) {
            d[2 * i] = char(resources[i].first);
            d[2 * i + 1] = char(resources[i].second);
        }
        driver.eval()->buildIoModel(reinterpret_cast<const quint8 *>(d.constData()));
        link = std::make_unique<DirectLink>(&driver);
    }

    Eval &eval() { return *driver.eval(); }

    // A window bound as the driver binds it, showing page `action`.
    QPointer<DevConfig> open(uchar action = 1, const BoardView *view = nullptr)
    {
        const BoardView v = view ? *view : BoardView::of(driver);
        auto *w = new DevConfig;
        w->setDriver(link.get(), v);
        w->setEval(v);
        w->setCurrentTab(action);
        w->show();
        return w;
    }

    // Every kind of resource.
    static Resources everything()
    {
        return {{1, 1}, {2, 1}, {3, 1}, {4, 3}, {5, 5}, {6, 9}, {7, 3}, {8, 2}, {9, 2}, {10, 1}, {11, 2}, {12, 2}};
    }
};

} // namespace DevOndrel_v1_00
