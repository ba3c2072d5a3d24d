// The Torvane window against an emulated Torvane in its own process (boardemu
// over TCP to the device servers of this process): presses, switches and knob
// steps counted live on their markers, the test patterns reaching the panel's
// displays and outliving the window, counts starting again in a new window,
// and the window surviving the board going away under it.
#include "service/devices/BoardWindowRig.h"

#include "service/boards/radio_gauges/torvane/DevConfig.h"
#include "service/boards/radio_gauges/torvane/Driver.h"

#include "ui_DevTorvaneConfig.h"

#include "platform/MessageBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace DevTorvane_v4_00;

namespace {

const QString Serial = QStringLiteral("TV-WIN-1");

} // namespace

class TstTorvaneConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void openingShowsTheBoardAndRaisesOnce();
    void pressThenReleaseCountsOne();
    void knobStepsAddUp();
    void reopeningResetsCountsButKeepsTheTestMode();
    void tagSaveReachesTheBoard();
    void closingWhileTheBoardGoes();

private:
    QString board(const QStringList &command) { return m_rig.send(command); }
    bool waitBoard(const QStringList &command, const QString &expected)
    {
        return QTest::qWaitFor([&] { return board(command).contains(expected); }, 15000);
    }
    bool set(const QString &control, int level)
    {
        return !board({QStringLiteral("set"), control, QString::number(level)}).contains(QStringLiteral("error"));
    }
    DevBoardHandle *handle() { return m_rig.handle(); }
    DevConfig *openWindow(quint8 action = 1);
    static bool waitText(QLineEdit *marker, const QString &text)
    {
        return QTest::qWaitFor([&] { return marker->text() == text; }, 15000);
    }

    std::unique_ptr<DevTestFolder> m_folder;
    BoardWindowRig m_rig;
};

void TstTorvaneConfig::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    Driver::registerModel();
    QVERIFY(m_rig.start({QStringLiteral("--model"), QStringLiteral("torvane"), QStringLiteral("--serial"), Serial}));
    QVERIFY(handle());
}

void TstTorvaneConfig::cleanupTestCase()
{
    m_rig.stop();
}

void TstTorvaneConfig::cleanup()
{
    BoardWindowRig::closeWindows<DevConfig>();
    QVERIFY(QTest::qWaitFor([] { return BoardWindowRig::shownWindows<DevConfig>().isEmpty(); }, 5000));
}

DevConfig *TstTorvaneConfig::openWindow(quint8 action)
{
    DevConfig *window = m_rig.openWindow<DevConfig>(action);
    // Every input is reported once on opening: the switches' counts are there.
    if (window && !waitText(window->form()->sel_pwr_ap, QStringLiteral("0")))
        return nullptr;
    return window;
}

void TstTorvaneConfig::openingShowsTheBoardAndRaisesOnce()
{
    DevConfig *window = openWindow(1);
    QVERIFY(window);
    auto *ui = window->form();
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QCOMPARE(window->windowTitle(), QStringLiteral("Torvane v4.00"));
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == Serial; }, 15000));
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

    // A second open raises the same window on the asked page.
    handle()->slotAction(2);
    QVERIFY(QTest::qWaitFor([&] { return ui->tabWidget->currentIndex() == 2; }, 5000));
    QCOMPARE(BoardWindowRig::shownWindows<DevConfig>().size(), 1);
}

void TstTorvaneConfig::pressThenReleaseCountsOne()
{
    QVERIFY(set(QStringLiteral("sel_pwr_com1"), 1));
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    // A switch that is on when the window opens counts once and is green.
    QVERIFY(waitText(ui->sel_pwr_com1, QStringLiteral("1")));
    QVERIFY(ui->sel_pwr_com1->isEnabled());
    QVERIFY(!ui->push_ap_apr->isEnabled());
    QCOMPARE(ui->push_ap_apr->text(), QStringLiteral("0"));

    QVERIFY(set(QStringLiteral("push_ap_apr"), 1));
    QVERIFY(QTest::qWaitFor([&] { return ui->push_ap_apr->isEnabled(); }, 15000));
    QCOMPARE(ui->push_ap_apr->text(), QStringLiteral("1"));
    QVERIFY(set(QStringLiteral("push_ap_apr"), 0));
    QVERIFY(QTest::qWaitFor([&] { return !ui->push_ap_apr->isEnabled(); }, 15000));
    QCOMPARE(ui->push_ap_apr->text(), QStringLiteral("1"));
    QCOMPARE(window->pushCount(20), 1);
    // Released: pink-red, the disabled rule of the key markers.
    const QImage shot = ui->push_ap_apr->grab().toImage();
    QCOMPARE(shot.pixelColor(shot.width() / 2, 3), QColor(255, 85, 127));
    // Only that key changed.
    for (const char *name : {"push_ap_nav", "push_ap_bc", "enc3_ap_alt", "push_ap_alt"})
        QCOMPARE(ui->frame->findChild<QLineEdit *>(QLatin1String(name))->text(), QStringLiteral("0"));
    QVERIFY(set(QStringLiteral("sel_pwr_com1"), 0));
    QVERIFY(QTest::qWaitFor([&] { return !ui->sel_pwr_com1->isEnabled(); }, 15000));
    QCOMPARE(ui->sel_pwr_com1->text(), QStringLiteral("1"));
}

void TstTorvaneConfig::knobStepsAddUp()
{
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    board({QStringLiteral("turn"), QStringLiteral("enc2in_com1"), QStringLiteral("3")});
    QVERIFY(waitText(ui->enc2in_com1, QStringLiteral("3")));
    board({QStringLiteral("turn"), QStringLiteral("enc2in_com1"), QStringLiteral("-5")});
    QVERIFY(waitText(ui->enc2in_com1, QStringLiteral("-2")));
    QCOMPARE(window->knobSum(0), -2);
    // The knob's push shares the outer knob's marker: pressed it turns green
    // and shows its count; the knob's sum keeps its own figure.
    board({QStringLiteral("turn"), QStringLiteral("enc2out_com1"), QStringLiteral("4")});
    QVERIFY(waitText(ui->enc2out_com1, QStringLiteral("4")));
    QVERIFY(!ui->enc2out_com1->isEnabled());
    QVERIFY(set(QStringLiteral("push_com1_knob"), 1));
    QVERIFY(QTest::qWaitFor([&] { return ui->enc2out_com1->isEnabled(); }, 15000));
    QCOMPARE(ui->enc2out_com1->text(), QStringLiteral("1"));
    QVERIFY(set(QStringLiteral("push_com1_knob"), 0));
    QVERIFY(QTest::qWaitFor([&] { return !ui->enc2out_com1->isEnabled(); }, 15000));
    QCOMPARE(window->knobSum(1), 4);
    QCOMPARE(window->pushCount(11), 1);
}

void TstTorvaneConfig::reopeningResetsCountsButKeepsTheTestMode()
{
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    QVERIFY(set(QStringLiteral("push_aud_com1"), 1));
    QVERIFY(waitText(ui->push_aud_com1, QStringLiteral("1")));
    QVERIFY(set(QStringLiteral("push_aud_com1"), 0));
    board({QStringLiteral("turn"), QStringLiteral("enc_adf1"), QStringLiteral("2")});
    QVERIFY(waitText(ui->enc_adf1, QStringLiteral("2")));

    // All on: every digit an eight on the board and on the window's displays.
    ui->btnDebuggerEnableAll->click();
    QVERIFY(waitBoard({QStringLiteral("displays")}, QStringLiteral("com1.active \"88888\"")));
    QVERIFY(waitText(ui->disp_com1_act, QStringLiteral("88888")));
    QVERIFY(QTest::qWaitFor([&] { return ui->led_laud_com1->isEnabled(); }, 15000));

    // Closed: the panel follows the simulator again (none here: dark).
    QPointer<DevConfig> guard(window);
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !guard; }, 5000));
    QVERIFY(waitBoard({QStringLiteral("displays")}, QStringLiteral("com1.active dark")));

    window = openWindow();
    QVERIFY(window);
    ui = window->form();
    QCOMPARE(ui->push_aud_com1->text(), QStringLiteral("0"));
    QCOMPARE(ui->enc_adf1->text(), QStringLiteral("0"));
    QCOMPARE(window->pushCount(0), 0);
    QCOMPARE(window->knobSum(8), 0);
    // The test mode chosen in the first window is still in force.
    QVERIFY(waitBoard({QStringLiteral("displays")}, QStringLiteral("com1.active \"88888\"")));
    QVERIFY(waitText(ui->disp_com1_act, QStringLiteral("88888")));
    ui->btnDebuggerStop->click();
}

void TstTorvaneConfig::tagSaveReachesTheBoard()
{
    DevConfig *window = openWindow(0);
    QVERIFY(window);
    auto *ui = window->form();
    // The settings page shows the board's blocks once their reads came back.
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == Serial; }, 15000));
    auto *tag = ui->widgetTagUser->findChild<QLineEdit *>();
    QVERIFY(tag);
    QVERIFY(BoardWindowRig::settle(handle()));
    QStringList shown;
    MessageBox::setResponder([&](QMessageBox::Icon, const QString &title, const QString &text,
                                 QMessageBox::StandardButtons) {
        shown << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    });
    tag->setText(QStringLiteral("Radio stack"));
    ui->widgetTagUser->findChild<QPushButton *>(QStringLiteral("btnUserSave"))->click();
    MessageBox::setResponder({});
    QCOMPARE(shown, QStringList{QStringLiteral("Torvane v4.00|Changes have already been accepted.")});
    QVERIFY(waitBoard({QStringLiteral("info")}, QStringLiteral("tag 'Radio stack'")));
}

void TstTorvaneConfig::closingWhileTheBoardGoes()
{
    for (int round = 0; round < 20; ++round) {
        DevConfig *window = openWindow(round % 3);
        QVERIFY2(window, qPrintable(QStringLiteral("round %1").arg(round)));
        QPointer<DevConfig> guard(window);
        if (round % 2)
            window->form()->btnDebuggerStartCounter->click();
        const int connections = m_rig.board.connections();
        board({QStringLiteral("drop")});
        if (round % 3 == 0)
            QTest::qWait(round * 10);
        if (guard && round % 4 != 1)
            guard->close();
        // Closed by the user or by the board going away.
        QVERIFY(QTest::qWaitFor([&] { return !guard; }, 15000));
        // The board comes back (under load a session may also end by a timeout:
        // more than one new connection is fine); the next round opens a new window on it.
        QVERIFY2(QTest::qWaitFor([&] { return m_rig.board.connections() > connections; }, 15000),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(board({QStringLiteral("info")}))));
    }
}

QTEST_MAIN(TstTorvaneConfig)
#include "tst_torvaneconfig.moc"
