// Every board model's window, opened by its row's action on a board whose
// driver this test polls itself (the emulated board's engine answers in this
// process): a window opened before the board's settings were read, here with
// the board refusing to give them, shows none of the driver's blank blocks
// and saves nothing until the board's values came; and no window opens on a
// board gone between the row's action and the window.
#include "support/BoardTestSupport.h"

#include "emulators/boards/BezelModel.h"
#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/NorvaModel.h"
#include "emulators/boards/TorvaneModel.h"
#include "platform/MessageBox.h"
#include "service/boards/avionics/DravelDriver.h"
#include "service/boards/avionics/PelcorDriver.h"
#include "service/boards/avionics/SornetDriver.h"
#include "service/boards/norva/Driver.h"
#include "service/boards/ondrel/Driver.h"
#include "service/boards/pages/DevConfigPages.h"
#include "service/boards/radio_gauges/Brimmet.h"
#include "service/boards/radio_gauges/Quelt.h"
#include "service/boards/radio_gauges/torvane/Driver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/ui/WidgetEthLocal.h"
#include "service/ui/WidgetEthRemote.h"
#include "service/ui/WidgetTagUser.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QResource>
#include <QtTest>

#include <memory>

namespace {

struct Model
{
    quint16 id;
    quint8 major;
    const char *name;
};

const Model Models[] = {
    {BoardModelOndrel, 1, "Ondrel v1.00"}, {BoardModelNorva, 2, "NORVA v2.00"},
    {BoardModelPelcor, 1, "Pelcor v1.00"}, {BoardModelDravel, 1, "Dravel v1.00"},
    {BoardModelSornet, 1, "Sornet v1.00"}, {BoardModelTorvane, 4, "Torvane v4.00"},
    {BoardModelQuelt, 1, "Quelt v1.00"},   {BoardModelBrimmet, 1, "Brimmet v1.00"},
};

// What answers the board's running steps, for the models whose settings pages are tested.
std::unique_ptr<BoardModel> runningModel(quint16 id)
{
    switch (id) {
    case BoardModelNorva: return std::make_unique<NorvaModel>();
    case BoardModelTorvane: return std::make_unique<TorvaneModel>();
    case BoardModelPelcor:
    case BoardModelDravel:
    case BoardModelSornet: return std::make_unique<BezelModel>(*BezelModel::layoutFor(id));
    default: return nullptr;
    }
}

// One board of a model, its driver made by the model's factory and polled by
// the test, its jobs run when the test says.
struct Board
{
    explicit Board(const Model &model)
        : identity{1, model.id, model.major, 0}, engine(model.id, model.major, 0), port(&engine)
    {
        engine.setModel(runningModel(model.id));
        engine.setSerial(QStringLiteral("WIN-%1").arg(model.id));
        engine.setTag(QStringLiteral("Left seat"));
        comm.setPort(DevMultiComm::KindUdp, &port);
        driver.reset(DevModelTable::factory(model.id)(&row, &identity));
        handle.attach(driver.get());
    }
    ~Board() { handle.detach(); }

    int poll()
    {
        driver->runJobs();
        return driver->poll(&comm);
    }
    // The row's action: the driver has the window opened on the GUI thread.
    void action(quint8 page)
    {
        handle.slotAction(page);
        driver->runJobs();
    }
    // Runs the jobs the windows post until `done` holds.
    bool answer(const std::function<bool()> &done)
    {
        return QTest::qWaitFor([&] {
            driver->runJobs();
            return done();
        }, 10000);
    }
    bool hasWrites(quint32 since) const
    {
        for (const BoardRequest &r : engine.requests(since))
            if (r.write && (r.command == 22 || r.command == 24 || r.command == 27))
                return true;
        return false;
    }

    PackInfo identity;
    BoardEngine engine;
    BoardTest::EnginePort port;
    DevMultiComm comm;
    TreeNode row{nullptr};
    std::unique_ptr<DevDriver> driver;
    DevBoardHandle handle;
};

QWidget *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return w;
    return nullptr;
}

void closeWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(QLatin1String(name));
}

QByteArray ipOf(const WidgetEthLocal *panel)
{
    quint8 ip[4] = {};
    panel->getIp(ip);
    return QByteArray(reinterpret_cast<const char *>(ip), 4);
}

} // namespace

class TstBoardWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void openedBeforeTheBoardsSettingsWaitsForThem_data();
    void openedBeforeTheBoardsSettingsWaitsForThem();
    void noWindowOnABoardGoneBeforeIt_data();
    void noWindowOnABoardGoneBeforeIt();

private:
    std::unique_ptr<DevTestFolder> m_folder;
    QStringList m_notices;
};

void TstBoardWindows::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    // The icons the windows draw, as the service loads them.
    QResource::registerResource(qEnvironmentVariable("VE_BUILD_DIR") + QStringLiteral("/resources/FeatherIcons.rcc"));
    DevOndrel_v1_00::Driver::registerModel();
    DevNorva_v2_00::Driver::registerModel();
    DevPelcor_v1_00::Driver::registerModel();
    DevDravel_v1_00::Driver::registerModel();
    DevSornet_v1_00::Driver::registerModel();
    DevTorvane_v4_00::Driver::registerModel();
    DevQuelt_v1_00::Driver::registerModel();
    DevBrimmet_v1_00::Driver::registerModel();
    MessageBox::setResponder([this](QMessageBox::Icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons) {
        m_notices << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    });
}

void TstBoardWindows::cleanup()
{
    closeWindows();
    m_notices.clear();
}

void TstBoardWindows::openedBeforeTheBoardsSettingsWaitsForThem_data()
{
    QTest::addColumn<int>("model");
    for (int i = 0; i < int(std::size(Models)); ++i)
        if (runningModel(Models[i].id))
            QTest::newRow(Models[i].name) << i;
}

void TstBoardWindows::openedBeforeTheBoardsSettingsWaitsForThem()
{
    QFETCH(int, model);
    const QString name = QLatin1String(Models[model].name);
    Board board(Models[model]);
    QCOMPARE(board.poll(), int(DevDriver::PollDone));   // identified
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 21;   // the first settings block
    refuse.count = 0;
    board.engine.addFault(refuse);
    QCOMPARE(board.poll(), int(DevDriver::PollFailed));

    board.action(0);
    QTRY_VERIFY(shownWindow());
    QWidget *window = shownWindow();
    auto *local = window->findChild<WidgetEthLocal *>(QStringLiteral("widgetEthLocal"));
    auto *tagUser = window->findChild<WidgetTagUser *>(QStringLiteral("widgetTagUser"));
    QVERIFY(local && tagUser);
    auto *tag = tagUser->findChild<QLineEdit *>();
    // What the user typed before the board's thread answered stays: no blanks come.
    const quint8 typedIp[4] = {10, 1, 2, 3};
    local->setIp(typedIp);
    tag->setText(QStringLiteral("typed"));
    auto answered = std::make_shared<bool>(false);
    board.handle.request<int>([](DevDriver &) { return 0; }, window, [answered](const int &) { *answered = true; });
    QVERIFY(board.answer([answered] { return *answered; }));
    QCOMPARE(ipOf(local), QByteArray::fromHex("0a010203"));
    QCOMPARE(tag->text(), QStringLiteral("typed"));

    // The saves say the values are not read yet, and send nothing, also once they are.
    for (const char *save : {"btnEthLocalSave", "btnEthRemoteSave", "btnUserSave"})
        button(window, save)->click();
    const QString notRead = name + QLatin1Char('|') + DevConfigPages::notReadNotice();
    QCOMPARE(m_notices, QStringList({notRead, notRead, notRead}));
    const quint32 mark = board.engine.requestCount();
    QCOMPARE(board.poll(), int(DevDriver::PollFailed));
    board.engine.clearFaults();
    QCOMPARE(board.poll(), int(DevDriver::PollDone));   // the settings read
    QVERIFY(board.poll() != DevDriver::PollFailed);     // a running step: no write-back
    QVERIFY(!board.hasWrites(mark));

    // Read: the pages show the board's values, and their saves send them.
    QVERIFY(board.answer([&] { return tag->text() == QStringLiteral("Left seat"); }));
    QCOMPARE(ipOf(local), QByteArray::fromHex("c0a80132"));
    const QByteArray blocks[] = {board.engine.block(BoardEngine::BlockLocal),
                                 board.engine.block(BoardEngine::BlockRemote),
                                 board.engine.block(BoardEngine::BlockTag)};
    m_notices.clear();
    for (const char *save : {"btnEthLocalSave", "btnEthRemoteSave", "btnUserSave"})
        button(window, save)->click();
    const QString restart = name + QLatin1Char('|') + DevConfigPages::restartNotice();
    QCOMPARE(m_notices,
             QStringList({restart, restart, name + QLatin1Char('|') + DevConfigPages::acceptedNotice()}));
    QCOMPARE(board.poll(), int(DevDriver::PollDone));
    QCOMPARE(board.engine.lastWrite(22), blocks[0]);
    QCOMPARE(board.engine.lastWrite(24), blocks[1]);
    QCOMPARE(board.engine.lastWrite(27), blocks[2]);
}

void TstBoardWindows::noWindowOnABoardGoneBeforeIt_data()
{
    QTest::addColumn<int>("model");
    for (int i = 0; i < int(std::size(Models)); ++i)
        QTest::newRow(Models[i].name) << i;
}

void TstBoardWindows::noWindowOnABoardGoneBeforeIt()
{
    QFETCH(int, model);
    Board board(Models[model]);
    // While the board is there, its row's action opens its window.
    board.action(1);
    QTRY_VERIFY(shownWindow());
    closeWindows();
    QVERIFY(!shownWindow());

    // Gone after the action, before the window: no window opens on it. The
    // opening is queued to the handle; what is queued after it comes after it.
    board.action(1);
    board.handle.detach();
    bool passed = false;
    QMetaObject::invokeMethod(&board.handle, [&passed] { passed = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(passed);
    QVERIFY2(!shownWindow(), qPrintable(shownWindow() ? shownWindow()->windowTitle() : QString()));
}

QTEST_MAIN(TstBoardWindows)
#include "tst_boardwindows.moc"
