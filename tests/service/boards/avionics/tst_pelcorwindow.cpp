// The Pelcor window against an emulated Pelcor in its own process (boardemu
// over TCP to the device servers of this process), opened by its tree row's
// action: the bezel's frames appear with the first report and follow the
// configuration byte, markers count presses and sum knob steps, the test
// buttons drive the lamps and displays, the counter pattern survives the
// window, and the window closes cleanly while its board goes away.
#include "service/devices/BoardWindowRig.h"

#include "resources/FontSubstitutes.h"
#include "service/boards/avionics/PelcorDevConfig.h"
#include "service/boards/avionics/PelcorDriver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/scripting/LuaWidgetEditor.h"

#include "platform/MessageBox.h"

#include "ui_PelcorDevConfig.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace DevPelcor_v1_00;

namespace {

const QString Serial = QStringLiteral("PEL-26");

// Configuration byte: the first PFD, audio, autopilot and ADF panels, the bezel's autopilot keys.
constexpr quint8 AllUnits = 0x01 | 0x08 | 0x10 | 0x20 | 0x40;
// Knob of byte 1 (the bezel's NAV volume), key 16.0 (its NAV switch).
const QString NavVolumeByte = QStringLiteral("1");

} // namespace

class TstPelcorWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void framesAppearWithTheFirstReport();
    void markersCountPressesAndSumSteps();
    void openedOnceFromTheRow();
    void testButtonsDriveLampsAndDisplays();
    void counterPatternSurvivesTheWindow();
    void settingsAndScriptPages();
    void closingWhileTheBoardGoes();

private:
    QString board(const QStringList &command) { return m_rig.send(command); }
    bool waitBoard(const QStringList &command, const QString &expected)
    {
        return QTest::qWaitFor([&] { return board(command).contains(expected); }, 15000);
    }
    int connections() { return m_rig.board.connections(); }
    void setConfiguration(quint8 config) { board({"byte", "0", QString::number(config, 16)}); }
    // The board's row once its driver runs (its handle is open).
    TreeNode *row() { return m_rig.row(); }
    // The main window's Config, Edit or Info on the board's row.
    DevConfig *openWindow(quint8 action = 1) { return m_rig.openWindow<DevConfig>(action); }
    static DevConfig *shownWindow() { return BoardWindowRig::shownWindows<DevConfig>().value(0); }
    static int shownWindows() { return int(BoardWindowRig::shownWindows<DevConfig>().size()); }

    std::unique_ptr<DevTestFolder> m_folder;
    BoardWindowRig m_rig;
};

void TstPelcorWindow::initTestCase()
{
    FontSubstitutes::install();
    m_folder = std::make_unique<DevTestFolder>();
    Driver::registerModel();
    QVERIFY(m_rig.start({"--model", "pelcor", "--serial", Serial}));
    QVERIFY(row());
}

void TstPelcorWindow::cleanupTestCase()
{
    m_rig.stop();
}

void TstPelcorWindow::cleanup()
{
    BoardWindowRig::closeWindows<DevConfig>();
    QVERIFY(QTest::qWaitFor([] { return shownWindows() == 0; }, 5000));
}

void TstPelcorWindow::framesAppearWithTheFirstReport()
{
    setConfiguration(0x01 | 0x08 | 0x20);   // PFD, audio and ADF
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    // Nothing has reported yet: only the test group shows.
    for (QFrame *frame : {ui->frame_fd, ui->frame_fd_ap, ui->frame_ap, ui->frame_audio, ui->frame_adf})
        QVERIFY2(frame->isHidden(), qPrintable(frame->objectName()));
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QVERIFY(QTest::qWaitFor([&] { return !ui->frame_fd->isHidden(); }, 8000));
    QVERIFY(!ui->frame_audio->isHidden());
    QVERIFY(!ui->frame_adf->isHidden());
    QVERIFY(ui->frame_ap->isHidden());
    QVERIFY(ui->frame_fd_ap->isHidden());
    QVERIFY(ui->sel_fd_cfg01->isEnabled());
    QCOMPARE(ui->sel_fd_cfg01->text(), QStringLiteral("1"));
    QVERIFY(!ui->sel_fd_cfg02->isEnabled());
    QCOMPARE(ui->sel_fd_cfg02->text(), QStringLiteral("0"));
    // Key markers stay red with "0" until their keys change.
    QVERIFY(!ui->push_fd_sw01->isEnabled());
    QCOMPARE(ui->push_fd_sw01->text(), QStringLiteral("0"));

    // The panels follow the configuration byte; the bezel stays.
    setConfiguration(0x10 | 0x40);
    QVERIFY(QTest::qWaitFor([&] { return !ui->frame_ap->isHidden(); }, 8000));
    QVERIFY(QTest::qWaitFor([&] { return ui->frame_audio->isHidden() && ui->frame_adf->isHidden(); }, 8000));
    QVERIFY(!ui->frame_fd_ap->isHidden());
    QVERIFY(!ui->frame_fd->isHidden());
    setConfiguration(AllUnits);
}

void TstPelcorWindow::markersCountPressesAndSumSteps()
{
    setConfiguration(AllUnits);
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    QVERIFY(QTest::qWaitFor([&] { return !ui->frame_fd->isHidden(); }, 8000));

    board({"knob", NavVolumeByte, "5"});
    QVERIFY(QTest::qWaitFor([&] { return ui->enc_fd_nav_vol_simple->text() == QLatin1String("5"); }, 8000));
    board({"knob", NavVolumeByte, "-2"});
    QVERIFY(QTest::qWaitFor([&] { return ui->enc_fd_nav_vol_simple->text() == QLatin1String("3"); }, 8000));

    for (int press = 1; press <= 3; ++press) {
        board({"key", "16", "0", "1"});
        QVERIFY(QTest::qWaitFor([&] { return ui->push_fd_sw01->isEnabled(); }, 8000));
        QCOMPARE(ui->push_fd_sw01->text(), QString::number(press));
        board({"key", "16", "0", "0"});
        QVERIFY(QTest::qWaitFor([&] { return !ui->push_fd_sw01->isEnabled(); }, 8000));
    }
    QCOMPARE(ui->push_fd_sw01->text(), QStringLiteral("3"));

    // Nothing went to the simulator's variables while the window was open; the
    // board's identity shows in the header.
    QCOMPARE(window->windowTitle(), QStringLiteral("Pelcor v1.00"));
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == Serial; }, 5000));
}

void TstPelcorWindow::openedOnceFromTheRow()
{
    DevConfig *window = openWindow(0);
    QVERIFY(window);
    QCOMPARE(window->form()->tabWidget->currentIndex(), 0);
    for (quint8 action : {2, 1}) {
        emit row()->signalAction(action);
        QVERIFY(QTest::qWaitFor([&] { return window->form()->tabWidget->currentIndex() == action; }, 5000));
        QCOMPARE(shownWindows(), 1);
        QCOMPARE(shownWindow(), window);
    }
}

void TstPelcorWindow::testButtonsDriveLampsAndDisplays()
{
    setConfiguration(AllUnits);
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    QVERIFY(QTest::qWaitFor([&] { return !ui->frame_fd->isHidden(); }, 8000));

    ui->btnDebuggerEnableAll->click();
    QVERIFY(QTest::qWaitFor([&] { return ui->disp_adf_use->text() == QLatin1String("88888"); }, 8000));
    QVERIFY(QTest::qWaitFor([&] { return ui->led_audio_sw21->isEnabled() && ui->led_ap_sw05d->isEnabled(); }, 8000));
    QCOMPARE(ui->disp_adf_stby->text(), QStringLiteral("88888"));
    QVERIFY(waitBoard({"frame"}, QStringLiteral("active=[88888] standby=[88888]")));

    ui->btnDebuggerDisableAll->click();
    QVERIFY(QTest::qWaitFor([&] { return !ui->led_audio_sw21->isEnabled() && !ui->led_ap_sw01->isEnabled(); }, 8000));
    QVERIFY(QTest::qWaitFor([&] { return ui->disp_adf_use->text().trimmed().isEmpty(); }, 8000));

    ui->btnDebuggerEnableAll->click();
    QVERIFY(QTest::qWaitFor([&] { return ui->led_ap_sw01->isEnabled(); }, 8000));
    // Stop: the markers keep what they showed while the board's lamps go back
    // to the simulator's values.
    ui->btnDebuggerStop->click();
    QVERIFY(waitBoard({"frame"}, QStringLiteral("active=[     ] standby=[     ]")));
    QVERIFY(ui->led_ap_sw01->isEnabled());
    QCOMPARE(ui->disp_adf_use->text(), QStringLiteral("88888"));
}

void TstPelcorWindow::counterPatternSurvivesTheWindow()
{
    setConfiguration(AllUnits);
    DevConfig *window = openWindow();
    QVERIFY(window);
    window->form()->btnDebuggerStartCounter->click();
    QVERIFY(QTest::qWaitFor([&] { return window->form()->disp_adf_use->text().startsWith(QLatin1Char('0')); }, 8000));
    window->close();
    QVERIFY(QTest::qWaitFor([] { return shownWindows() == 0; }, 5000));

    // A new window shows the pattern going on: lamps walking, displays counting.
    window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    QStringList counts;
    bool lampLit = false;
    QVERIFY(QTest::qWaitFor([&] {
        const QString now = ui->disp_adf_use->text();
        if (now.size() == 5 && (counts.isEmpty() || counts.last() != now))
            counts << now;
        for (const QString &name : DevConfig::outputMarkers())
            lampLit = lampLit || ui->tabEdit->findChild<QLineEdit *>(name)->isEnabled();
        return counts.size() >= 3 && lampLit;
    }, 10000));
    QVERIFY(counts.at(1).toInt() > counts.at(0).toInt() || counts.at(1).toInt() == 0);
    ui->btnDebuggerStop->click();
    QVERIFY(waitBoard({"frame"}, QStringLiteral("active=[     ]")));
}

void TstPelcorWindow::settingsAndScriptPages()
{
    DevConfig *window = openWindow(0);
    QVERIFY(window);
    auto *ui = window->form();
    QCOMPARE(ui->tabWidget->currentIndex(), 0);
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == Serial; }, 5000));

    // A tag saved on the settings page reaches the board with its next step.
    QStringList shown;
    MessageBox::setResponder([&](QMessageBox::Icon, const QString &title, const QString &text, QMessageBox::StandardButtons) {
        shown << title + QStringLiteral(": ") + text;
        return QMessageBox::Ok;
    });
    auto *tag = ui->widgetTagUser->findChild<QLineEdit *>();
    QVERIFY(tag);
    // The page shows the board's tag once its read came back.
    QVERIFY(BoardWindowRig::settle(window->boardHandle()));
    tag->setText(QStringLiteral("Left PFD"));
    ui->widgetTagUser->findChild<QPushButton *>(QStringLiteral("btnUserSave"))->click();
    MessageBox::setResponder({});
    QCOMPARE(shown, QStringList{QStringLiteral("Pelcor v1.00: Changes have already been accepted.")});
    QVERIFY(waitBoard({"info"}, QStringLiteral("tag 'Left PFD'")));

    // The device-events page: Run hands the script to the board, whose result
    // comes back to the editor.
    auto *text = ui->luaEvent->findChild<QPlainTextEdit *>();
    QVERIFY(text);
    text->setPlainText(QStringLiteral("function on_device_running() end"));
    QSignalSpy results(window->boardHandle(), &DevBoardHandle::signalScriptResult);
    ui->luaEvent->findChild<QToolButton *>(QStringLiteral("btnRun"))->click();
    QVERIFY(QTest::qWaitFor([&] { return !results.isEmpty(); }, 8000));
    QCOMPARE(results.first().at(1).toString(), QStringLiteral("OK! Valid Script."));
}

void TstPelcorWindow::closingWhileTheBoardGoes()
{
    for (int round = 0; round < 20; ++round) {
        DevConfig *window = openWindow(quint8(round % 3));
        QVERIFY2(window, qPrintable(QStringLiteral("round %1").arg(round)));
        QPointer<DevConfig> guard(window);
        if (round % 2)
            window->form()->btnDebuggerStartCounter->click();
        const int before = connections();
        board({"drop"});
        if (round % 3 == 0)
            QTest::qWait(round * 10);
        if (guard)
            guard->close();
        QVERIFY(QTest::qWaitFor([&] { return !guard; }, 5000));
        // The board comes back; the next round opens a new window on it.
        QVERIFY(QTest::qWaitFor([&] { return connections() > before; }, 15000));
    }
    DevConfig *window = openWindow();
    QVERIFY(window);
    window->form()->btnDebuggerStop->click();
}

QTEST_MAIN(TstPelcorWindow)
#include "tst_pelcorwindow.moc"
