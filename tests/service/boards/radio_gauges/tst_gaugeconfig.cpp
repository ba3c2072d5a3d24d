// The gauge boards' windows against an emulated Norva in its own process
// (boardemu over TCP to the device servers of this process) with a Quelt at
// address 3 and a Brimmet at address 5 on its bus: the RS-485 and tag saves
// reach the slave, manual mode moves a shaft by hand and gives it back to the
// script, Run and Save of the gauge script, and the windows close safely
// whenever the board goes away under them.
#include "support/BoardTestSupport.h"
#include "../../devices/TreeRecorder.h"
#include "service/boards/pages/ShownNotices.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/GaugeModel.h"
#include "platform/MessageBox.h"
#include "service/boards/norva/Driver.h"
#include "service/boards/radio_gauges/Brimmet.h"
#include "service/boards/radio_gauges/Quelt.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "service/scripting/LuaWidgetEditor.h"

#include "ui_DevBrimmet_v1_00_DevConfig.h"
#include "ui_DevQuelt_v1_00_DevConfig.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const QString QueltSerial = QStringLiteral("UQ-3");
const QString Green = QStringLiteral("background-color: rgb(196, 255, 196);font: 10pt \"Consolas\";");
const QString Yellow = QStringLiteral("background-color: rgb(255, 253, 224);font: 10pt \"Consolas\";");

QString queltScript(int outer)
{
    return QStringLiteral("parameters = { aircraft = 'Test', tag = 'Rpm', enabled = true, delay = 0 }\n"
                          "function quelt_inner_exec() return 1.5, 100, 1, 0 end\n"
                          "function quelt_outer_exec() return 2.5, %1 end")
        .arg(outer);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Shown
{
    QString title;
    QString text;
};

} // namespace

class TstGaugeConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void rs485SaveShowsItsBoxAndReachesTheSlave();
    void savesWaitForTheBoardsValues();
    void openedBeforeTheBoardWasReadWaitsForIt();
    void tagIsStoppedAt31();
    void manualMovesTheShaftsByHand();
    void queltRunLeavesTheFileAndSaveStoresIt();
    void closingWhileTheBoardGoes();

private:
    // Boxes are answered at once and kept in m_shown.
    void answerNotices();
    QString board(const QStringList &command) { return m_board.send(command); }
    bool waitBoard(const QStringList &command, const QString &expected, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return board(command).contains(expected); }, timeoutMs);
    }
    // The open handle of the slave named `model`.
    DevBoardHandle *slaveHandle(const QString &model, int timeoutMs = 30000);
    template <typename Window> Window *openWindow(const QString &model, quint8 action);
    QString queltFile() const
    {
        return m_folder->devicesDir() + QStringLiteral("/Quelt v1.00_%1.json").arg(QueltSerial);
    }

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<TreeRecorder> m_tree;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    BoardTest::BoardProgram m_board;
    QList<Shown> m_shown;
};

void TstGaugeConfig::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    QVERIFY(BoardTest::writeDeviceFile(queltFile(), {{QStringLiteral("quelt"), queltScript(200)}}));
    DevNorva_v2_00::Driver::registerModel();
    DevQuelt_v1_00::Driver::registerModel();
    DevBrimmet_v1_00::Driver::registerModel();
    BoardTest::useLoopbackServers();
    m_tree = std::make_unique<TreeRecorder>();
    m_root = std::make_unique<TreeNode>(nullptr);
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
    QVERIFY(m_board.start({QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("--serial"),
                           QStringLiteral("NV-G"), QStringLiteral("--port"),
                           QString::number(m_devices->tcpServer()->listenPort()), QStringLiteral("--slave"),
                           QStringLiteral("quelt@3:") + QueltSerial, QStringLiteral("--slave"),
                           QStringLiteral("brimmet@5:UB-5"), QStringLiteral("--bus-timeout"), QStringLiteral("1"),
                           QStringLiteral("--reconnect"), QStringLiteral("100")}));
    QVERIFY(slaveHandle(QStringLiteral("Quelt v1.00")));
    QVERIFY(slaveHandle(QStringLiteral("Brimmet v1.00")));
    answerNotices();
}

void TstGaugeConfig::answerNotices()
{
    MessageBox::setResponder([this](QMessageBox::Icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons) {
        m_shown.append({title, text});
        return QMessageBox::Ok;
    });
}

void TstGaugeConfig::cleanupTestCase()
{
    MessageBox::setResponder({});
    m_board.process().terminate();
    m_devices->stop();
    m_devices.reset();
    m_root.reset();
    m_tree.reset();
}

void TstGaugeConfig::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<GaugeConfig *>(w))
            w->close();
    QTest::qWait(50);
    m_shown.clear();
}

DevBoardHandle *TstGaugeConfig::slaveHandle(const QString &model, int timeoutMs)
{
    // Through the master's handle: a slave's row may be going on the board's
    // thread while the tree still lists it.
    DevBoardHandle *open = nullptr;
    (void)QTest::qWaitFor([&] {
        for (TreeNode *master : m_tree->children(m_devices->tcpServer()->node()))
            if (DevBoardHandle *m = DevBoardHandle::of(master))
                for (DevBoardHandle *h : m->findChildren<DevBoardHandle *>(QString(), Qt::FindDirectChildrenOnly))
                    if (h->isOpen() && h->name() == model)
                        open = h;
        return open != nullptr;
    }, timeoutMs);
    return open;
}

template <typename Window> Window *TstGaugeConfig::openWindow(const QString &model, quint8 action)
{
    DevBoardHandle *h = slaveHandle(model);
    if (!h)
        return nullptr;
    // The row's action as the tree sends it.
    h->slotAction(action);
    Window *window = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<Window *>(w); c && c->isVisible() && c->handle() == h)
                window = c;
        return window != nullptr;
    }, 15000);
    return window;
}

void TstGaugeConfig::rs485SaveShowsItsBoxAndReachesTheSlave()
{
    auto *window = openWindow<DevQuelt_v1_00::DevConfig>(QStringLiteral("Quelt v1.00"), 0);
    QVERIFY(window);
    auto *ui = window->form();
    QCOMPARE(ui->tabWidget->currentIndex(), 0);
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == QueltSerial; }, 5000));
    QCOMPARE(window->windowTitle(), QStringLiteral("Quelt v1.00"));
    QVERIFY(ui->cbRs485Enabled->isChecked());
    QCOMPARE(ui->edRs485Address->value(), 3);

    // Disabled at address 9: the box, then command 22 with what was shown.
    ui->cbRs485Enabled->setChecked(false);
    ui->edRs485Address->setValue(9);
    ui->btnRs485Save->click();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].title, QStringLiteral("Quelt v1.00"));
    QCOMPARE(m_shown[0].text, QStringLiteral("You must turn the device off and on for the new changes to take effect."));
    QVERIFY2(waitBoard({QStringLiteral("slave"), QStringLiteral("3"), QStringLiteral("rs485")}, QStringLiteral("0009")),
             qPrintable(board({QStringLiteral("slave"), QStringLiteral("3"), QStringLiteral("rs485")})));

    // Nothing changed: the box all the same. Refresh shows the driver's block.
    ui->btnRs485Save->click();
    QCOMPARE(m_shown.size(), 2);
    ui->edRs485Address->setValue(0);
    ui->cbRs485Enabled->setChecked(true);
    ui->btnRs485Refresh->click();
    QVERIFY(QTest::qWaitFor([&] { return ui->edRs485Address->value() == 9 && !ui->cbRs485Enabled->isChecked(); },
                            5000));

    ui->cbRs485Enabled->setChecked(true);
    ui->edRs485Address->setValue(3);
    ui->btnRs485Save->click();
    QVERIFY2(waitBoard({QStringLiteral("slave"), QStringLiteral("3"), QStringLiteral("rs485")}, QStringLiteral("0103")),
             qPrintable(board({QStringLiteral("slave"), QStringLiteral("3"), QStringLiteral("rs485")})));
}

// Until the board's values are shown the Save buttons are off: a save would
// write the form's blanks (address 0, port off, no tag) to the board. The box
// of the RS-485 save stays on top of the windows.
void TstGaugeConfig::savesWaitForTheBoardsValues()
{
    DevBoardHandle *h = slaveHandle(QStringLiteral("Quelt v1.00"));
    QVERIFY(h);
    QSemaphore held, release;
    QVERIFY(h->post([&](DevDriver &) {
        held.release();
        release.acquire();
    }));
    QVERIFY(held.tryAcquire(1, 10000));
    auto letGo = qScopeGuard([&] { release.release(); });
    std::unique_ptr<DevQuelt_v1_00::DevConfig> window(new DevQuelt_v1_00::DevConfig());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setHandle(h);
    window->show();
    auto *ui = window->form();
    QVERIFY(!ui->btnRs485Save->isEnabled());
    QVERIFY(!ui->btnUserSave->isEnabled());
    ui->btnRs485Save->click();
    ui->btnUserSave->click();
    letGo.dismiss();
    release.release();
    QVERIFY(QTest::qWaitFor([&] { return ui->btnRs485Save->isEnabled() && ui->btnUserSave->isEnabled(); }, 15000));
    QVERIFY(m_shown.isEmpty());
    QCOMPARE(ui->edRs485Address->value(), 3);
    QVERIFY(ui->cbRs485Enabled->isChecked());

    MessageBox::setResponder({});
    ShownNotices shown;
    ui->btnRs485Save->click();
    QCOMPARE(shown.seen.size(), 1);
    QCOMPARE(shown.seen[0].title, QStringLiteral("Quelt v1.00"));
    QCOMPARE(shown.seen[0].text, QStringLiteral("You must turn the device off and on for the new changes to take effect."));
    QVERIFY(shown.seen[0].onTop && shown.seen[0].parentless);
    answerNotices();
    QVERIFY(waitBoard({QStringLiteral("slave"), QStringLiteral("3"), QStringLiteral("rs485")}, QStringLiteral("0103")));
}

// A window opened as soon as its board is known, before the driver read the
// board's settings and scripts (a slave on a busy bus): it shows none of the
// driver's blanks and keeps Save off until the driver has read them. The
// board here is a Quelt on USB whose driver this test polls itself.
void TstGaugeConfig::openedBeforeTheBoardWasReadWaitsForIt()
{
    BoardEngine engine(BoardProtocol::ModelQuelt, 1, 0);
    engine.setModel(std::make_unique<GaugeModel>(BoardProtocol::ModelQuelt, 0));
    engine.setSerial(QStringLiteral("UQ-EARLY"));
    BoardTest::EnginePort port(&engine);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindUdp, &port);
    const PackInfo identity{1, BoardProtocol::ModelQuelt, 1, 0};
    DevQuelt_v1_00::Driver driver(nullptr, &identity);
    DevBoardHandle handle;
    handle.attach(&driver);
    QTimer boardThread;   // runs the window's jobs, as the board's thread would
    connect(&boardThread, &QTimer::timeout, &boardThread, [&driver] { driver.runJobs(); });
    boardThread.start(0);

    auto window = std::make_unique<DevQuelt_v1_00::DevConfig>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setHandle(&handle);
    auto *ui = window->form();
    // The board's thread answered a first time: nothing read yet, nothing shown.
    bool answered = false;
    handle.request<int>([](DevDriver &) { return 0; }, this, [&answered](const int &) { answered = true; });
    QTRY_VERIFY(answered);
    QCoreApplication::processEvents();
    QVERIFY(!ui->btnRs485Save->isEnabled() && !ui->btnUserSave->isEnabled());
    QCOMPARE(ui->lbDeviceSerial->text(), QStringLiteral("lbDeviceSerial"));

    for (int step = 0; step < 8 && driver.state() <= GaugeDriver::StateSettings; ++step)
        driver.poll(&comm);
    QVERIFY(driver.state() > GaugeDriver::StateSettings);
    QTRY_VERIFY(ui->btnRs485Save->isEnabled() && ui->btnUserSave->isEnabled());
    QCOMPARE(ui->lbDeviceSerial->text(), QStringLiteral("UQ-EARLY"));
    QCOMPARE(ui->edRs485Address->value(), 0);
    QVERIFY(ui->cbRs485Enabled->isChecked());
    window.reset();
    driver.runJobs();
    handle.detach();
}

void TstGaugeConfig::tagIsStoppedAt31()
{
    auto *window = openWindow<DevBrimmet_v1_00::DevConfig>(QStringLiteral("Brimmet v1.00"), 0);
    QVERIFY(window);
    auto *ui = window->form();
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == QStringLiteral("UB-5"); }, 5000));
    QCOMPARE(window->windowTitle(), QStringLiteral("Brimmet v1.00"));
    QCOMPARE(ui->edRs485Address->value(), 5);

    const QString typed = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    QCOMPARE(typed.size(), 40);
    ui->edUserTag->clear();
    QTest::keyClicks(ui->edUserTag, typed);
    QCOMPARE(ui->edUserTag->text(), typed.left(31));
    ui->btnUserSave->click();
    QVERIFY(m_shown.isEmpty());
    QVERIFY2(waitBoard({QStringLiteral("slave"), QStringLiteral("5"), QStringLiteral("info")},
                       QStringLiteral("tag '%1'").arg(typed.left(31))),
             qPrintable(board({QStringLiteral("slave"), QStringLiteral("5"), QStringLiteral("info")})));
    ui->edUserTag->clear();
    ui->btnUserRefresh->click();
    QVERIFY(QTest::qWaitFor([&] { return ui->edUserTag->text() == typed.left(31); }, 5000));
}

void TstGaugeConfig::manualMovesTheShaftsByHand()
{
    const QStringList quelt = {QStringLiteral("slave"), QStringLiteral("3"), QStringLiteral("gauge")};
    auto *window = openWindow<DevQuelt_v1_00::DevConfig>(QStringLiteral("Quelt v1.00"), 1);
    QVERIFY(window);
    auto *ui = window->form();
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    // The script's values and targets, as the board gets them.
    QVERIFY(QTest::qWaitFor([&] { return ui->edInnerSetData->value() == 100 && ui->edOuterSetData->value() == 200; },
                            8000));
    QCOMPARE(ui->edInnerGetData->value(), 1.5);
    QCOMPARE(ui->edOuterGetData->value(), 2.5);
    QVERIFY(waitBoard(quelt, QStringLiteral("outer=200 inner=100 lamp1=1 lamp2=0")));
    QVERIFY(!ui->cbManual->isChecked());

    ui->cbManual->click();
    QCOMPARE(ui->edInnerSetData->styleSheet(), Green);
    QCOMPARE(ui->edOuterSetData->styleSheet(), Green);
    QVERIFY(!ui->edInnerSetData->isReadOnly());
    ui->edInnerSetData->selectAll();
    QTest::keyClicks(ui->edInnerSetData, QStringLiteral("700"));
    QCOMPARE(ui->edInnerSetData->value(), 700);
    QVERIFY2(waitBoard(quelt, QStringLiteral("outer=200 inner=700 ")), qPrintable(board(quelt)));

    // Manual off: yellow, read-only, and the script has the shaft again.
    ui->cbManual->click();
    QCOMPARE(ui->edInnerSetData->styleSheet(), Yellow);
    QVERIFY(ui->edInnerSetData->isReadOnly() && ui->edOuterSetData->isReadOnly());
    QVERIFY(waitBoard(quelt, QStringLiteral("outer=200 inner=100 ")));
    QVERIFY(QTest::qWaitFor([&] { return ui->edInnerSetData->value() == 100; }, 8000));

    // The one-shaft window the same way.
    auto *brimmet = openWindow<DevBrimmet_v1_00::DevConfig>(QStringLiteral("Brimmet v1.00"), 1);
    QVERIFY(brimmet);
    brimmet->form()->cbManual->click();
    QCOMPARE(brimmet->form()->edSetData->styleSheet(), Green);
    brimmet->form()->edSetData->setValue(321);
    QVERIFY(waitBoard({QStringLiteral("slave"), QStringLiteral("5"), QStringLiteral("gauge")},
                      QStringLiteral("position=321 ")));
    brimmet->form()->cbManual->click();
}

void TstGaugeConfig::queltRunLeavesTheFileAndSaveStoresIt()
{
    auto *window = openWindow<DevQuelt_v1_00::DevConfig>(QStringLiteral("Quelt v1.00"), 1);
    QVERIFY(window);
    LuaWidgetEditor *lua = window->form()->luaEditor;
    auto *text = lua->findChild<QPlainTextEdit *>();
    auto *result = lua->findChild<QTextEdit *>(QStringLiteral("textCompile"));
    QVERIFY(text && result);
    QVERIFY(QTest::qWaitFor([&] { return text->toPlainText() == queltScript(200); }, 5000));
    const QByteArray stored = fileBytes(queltFile());
    QVERIFY(!stored.isEmpty());

    text->setPlainText(queltScript(250));
    lua->findChild<QToolButton *>(QStringLiteral("btnRun"))->click();
    QVERIFY(QTest::qWaitFor([&] { return result->toPlainText().contains(QStringLiteral("OK! Valid Script.")); }, 8000));
    QVERIFY(waitBoard({QStringLiteral("slave"), QStringLiteral("3"), QStringLiteral("gauge")},
                      QStringLiteral("outer=250 ")));
    QCOMPARE(fileBytes(queltFile()), stored);

    lua->findChild<QToolButton *>(QStringLiteral("btnSave"))->click();
    QVERIFY(QTest::qWaitFor([&] { return result->toPlainText().contains(QStringLiteral("File saved: \"")); }, 8000));
    // The file keeps each script as hex.
    QVERIFY(fileBytes(queltFile()).contains(queltScript(250).toUtf8().toHex()));
}

void TstGaugeConfig::closingWhileTheBoardGoes()
{
    for (int round = 0; round < 20; ++round) {
        const QString info = QStringLiteral("round %1").arg(round);
        QPointer<GaugeConfig> guard;
        if (round % 2)
            guard = openWindow<DevBrimmet_v1_00::DevConfig>(QStringLiteral("Brimmet v1.00"), quint8(round % 3));
        else
            guard = openWindow<DevQuelt_v1_00::DevConfig>(QStringLiteral("Quelt v1.00"), quint8(round % 3));
        QVERIFY2(guard, qPrintable(info));
        const int connections = m_board.connections();
        board({QStringLiteral("drop")});
        // Closed by hand at once, a little later, or left to close with the board.
        if (round % 3 == 1)
            QTest::qWait(round * 5);
        if (guard && round % 3 != 2)
            guard->close();
        QVERIFY2(QTest::qWaitFor([&] { return !guard; }, 10000), qPrintable(info));
        // The board comes back (under load a session may also end by a timeout:
        // more than one new connection is fine); the next round opens a window on its new slaves.
        QVERIFY2(QTest::qWaitFor([&] { return m_board.connections() > connections; }, 15000),
                 qPrintable(info + QStringLiteral(": ") + board({QStringLiteral("info")})));
    }
}

QTEST_MAIN(TstGaugeConfig)
#include "tst_gaugeconfig.moc"
