// The Dravel and Sornet windows: their forms against the tables they are built
// from, and each window against its emulated bezel in a process of its own
// (boardemu over TCP to this process's device servers), opened by the board's
// row as the main window does: keys and knobs move the markers, Reset clears
// them, and closing while the board goes away neither crashes nor hangs.
#include "service/devices/BoardWindowRig.h"
#include "support/FormCheck.h"

#include "service/boards/avionics/DravelDevConfig.h"
#include "service/boards/avionics/DravelDriver.h"
#include "service/boards/avionics/SornetDevConfig.h"
#include "service/boards/avionics/SornetDriver.h"
#include "service/devices/DevBoardHandle.h"

#include "ui_DravelDevConfig.h"
#include "ui_SornetDevConfig.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The display names are both the keys for board handles and the test used by program() to choose
// which emulator gets a command.
const QString DravelName = QStringLiteral("Dravel v1.00");
const QString SornetName = QStringLiteral("Sornet v1.00");

// A marker's object name and its expected geometry inside frame_fd.
struct MarkerRow
{
    const char *name;
    QRect rect;
};

// Pushes come first and then encoders, and the position within each group matches the event
// number: dravelIgnoresUnknownEvents shows push 17 landing on push_gps and encoder 5 on
// enc_out_gps, and encoderSum(2) reads enc_in_comvloc.
const MarkerRow DravelMarkers[] = {
    {"push_sl01", {56, 47, 30, 42}},       {"push_simple_com", {10, 128, 25, 25}}, {"push_sl02", {56, 153, 30, 42}},
    {"push_simple_vol", {10, 238, 25, 25}}, {"push_comvloc", {28, 445, 25, 25}},    {"push_sb01", {129, 397, 42, 30}},
    {"push_sb02", {200, 397, 42, 30}},      {"push_sb03", {270, 397, 42, 30}},      {"push_sb04", {341, 397, 42, 30}},
    {"push_sb05", {412, 397, 42, 30}},      {"push_sb06", {483, 397, 42, 30}},      {"push_sr01", {590, 58, 33, 43}},
    {"push_sr02", {590, 101, 33, 43}},      {"push_sr03", {585, 160, 42, 30}},      {"push_sr04", {585, 204, 42, 30}},
    {"push_sr05", {585, 248, 42, 30}},      {"push_sr06", {585, 292, 42, 30}},      {"push_gps", {548, 445, 25, 25}},
    {"enc_simple_com", {20, 100, 40, 40}},  {"enc_simple_vol", {20, 210, 40, 40}},  {"enc_in_comvloc", {40, 400, 56, 56}},
    {"enc_out_comvloc", {40, 420, 36, 36}}, {"enc_in_gps", {560, 400, 56, 56}},     {"enc_out_gps", {560, 420, 36, 36}},
};

// Eight pushes and six encoders in event order; push 8 and encoder 6 lie outside the table, and
// encoderSum(1) reads enc_in_u1_fms.
const MarkerRow SornetMarkers[] = {
    {"push_u1_vol", {14, 81, 25, 25}},         {"push_u1_home", {430, 60, 42, 30}},    {"push_u1_dto", {430, 260, 42, 30}},
    {"push_u1_fms", {411, 390, 25, 25}},       {"push_u2_vol", {14, 488, 25, 25}},     {"push_u2_home", {430, 440, 42, 30}},
    {"push_u2_dto", {430, 486, 42, 30}},       {"push_u2_fms", {411, 579, 25, 25}},    {"enc_simple_u1_vol", {24, 53, 40, 40}},
    {"enc_in_u1_fms", {423, 345, 56, 56}},     {"enc_out_u1_fms", {423, 365, 36, 36}}, {"enc_simple_u2_vol", {24, 460, 40, 40}},
    {"enc_in_u2_fms", {423, 534, 56, 56}},     {"enc_out_u2_fms", {423, 554, 36, 36}},
};

// The objects both forms share, by parent and place.
QList<FormObject> commonObjects(const char *form)
{
    // Each entry gives object name, class and parent; where there are two more numbers, they are
    // the row and column of the grid cell.
    return {
        {"gridLayout", "QGridLayout", form},
        {"horizontalLayout", "QHBoxLayout", "gridLayout", 0, 0},
        {"label", "QLabel", "horizontalLayout"},
        {"lbDeviceUUID", "QLabel", "horizontalLayout"},
        {"line_2", "QFrame", "horizontalLayout"},
        {"label_3", "QLabel", "horizontalLayout"},
        {"lbDeviceDate", "QLabel", "horizontalLayout"},
        {"line_3", "QFrame", "horizontalLayout"},
        {"label_6", "QLabel", "horizontalLayout"},
        {"lbDeviceSerial", "QLabel", "horizontalLayout"},
        {"tabWidget", "QTabWidget", "gridLayout", 1, 0},
        {"tabDevConfig", "QWidget", "tabWidget"},
        {"horizontalLayout_2", "QHBoxLayout", "tabDevConfig"},
        {"verticalLayout", "QVBoxLayout", "horizontalLayout_2"},
        {"widgetEthLocal", "WidgetEthLocal", "verticalLayout"},
        {"widgetEthRemote", "WidgetEthRemote", "verticalLayout"},
        {"verticalLayout_2", "QVBoxLayout", "horizontalLayout_2"},
        {"widgetTagUser", "WidgetTagUser", "verticalLayout_2"},
        {"tabEdit", "QWidget", "tabWidget"},
        {"groupBox_2", "QGroupBox", "tabEdit"},
        {"verticalLayout_6", "QVBoxLayout", "groupBox_2"},
        {"btnActionReset", "QPushButton", "verticalLayout_6"},
        {"frame_fd", "QFrame", "tabEdit"},
        {"image_fd", "QLabel", "frame_fd"},
        {"tabInfo", "QWidget", "tabWidget"},
        {"tabEvent", "QWidget", "tabWidget"},
        {"gridLayout_2", "QGridLayout", "tabEvent"},
        {"luaEvent", "LuaWidgetEditor", "gridLayout_2", 0, 0},
    };
}

// Markers are looked up by name in table order, so the list indexes line up with the marker table.
QList<QLineEdit *> markerList(QWidget *window, const MarkerRow *rows, int count)
{
    QList<QLineEdit *> markers;
    for (int i = 0; i < count; ++i)
        markers << window->findChild<QLineEdit *>(QLatin1String(rows[i].name));
    return markers;
}

// A "+" or "-" suffix records whether the marker is enabled, so comparing two text lists also
// compares pressed and released states.
QStringList textsOf(const QList<QLineEdit *> &markers)
{
    QStringList texts;
    for (QLineEdit *m : markers)
        texts << m->text() + (m->isEnabled() ? QStringLiteral("+") : QStringLiteral("-"));
    return texts;
}

} // namespace

class TstBezelUnitWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void forms_data();
    void forms();
    void dravelKeysAndKnobs();
    void dravelIgnoresUnknownEvents();
    void sornetKnobAndReset();
    void secondOpenRaisesTheSameWindow();
    void closingWhileTheBoardGoes_data();
    void closingWhileTheBoardGoes();

private:
    // The rig's own board is the Dravel.
    BoardTest::BoardProgram &program(const QString &name) { return name == DravelName ? m_rig.board : m_sornet; }
    // Sends the command line to the emulator process and returns its reply, which
    // closingWhileTheBoardGoes puts into its failure message.
    QString send(const QString &name, const QStringList &command) { return program(name).send(command); }
    DevBoardHandle *handle(const QString &name) { return m_rig.handle(name); }
    template <typename Window>
    Window *openWindow(const QString &name, quint8 action = 1);

    // Created first in initTestCase, before any model is registered or emulator started.
    std::unique_ptr<DevTestFolder> m_folder;
    BoardWindowRig m_rig;
    // The second emulator process; m_rig starts it and owns its connection, but this test
    // terminates it.
    BoardTest::BoardProgram m_sornet;
};

// Both models are registered before either emulator starts, and each handle must exist before any
// test opens a window by name.
void TstBezelUnitWindows::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    DevDravel_v1_00::Driver::registerModel();
    DevSornet_v1_00::Driver::registerModel();
    QVERIFY(m_rig.start({QStringLiteral("--model"), QStringLiteral("dravel"), QStringLiteral("--serial"),
                         QStringLiteral("DR-1")}));
    QVERIFY(m_rig.startAnother(m_sornet, {QStringLiteral("--model"), QStringLiteral("sornet"),
                                          QStringLiteral("--serial"), QStringLiteral("SO-1")}));
    QVERIFY(handle(DravelName));
    QVERIFY(handle(SornetName));
}

void TstBezelUnitWindows::cleanupTestCase()
{
    // The Sornet process is terminated before the rig stops.
    m_sornet.process().terminate();
    m_rig.stop();
}

void TstBezelUnitWindows::cleanup()
{
    // Every unit window is closed after each test, and the short wait lets the closes finish, so
    // the next test opens a fresh one; secondOpenRaisesTheSameWindow counts shown windows and
    // expects exactly one.
    BoardWindowRig::closeWindows<BezelUnitWindow>();
    QTest::qWait(50);
}

template <typename Window>
Window *TstBezelUnitWindows::openWindow(const QString &name, quint8 action)
{
    // The action number chooses the starting tab: the default 1 opens on Edit, 2 on Info, and
    // slotAction(0) switches to the first tab.
    Window *window = m_rig.openWindow<Window>(action, name);
    // The board's thread has run every job the window posted (window mode on).
    return window && BoardWindowRig::settle(handle(name)) ? window : nullptr;
}

void TstBezelUnitWindows::forms_data()
{
    QTest::addColumn<bool>("dravel");
    QTest::newRow("Dravel") << true;
    QTest::newRow("Sornet") << false;
}

// Builds each form directly, without a board, to check it against its tables.
void TstBezelUnitWindows::forms()
{
    QFETCH(bool, dravel);
    std::unique_ptr<BezelUnitWindow> window;
    const MarkerRow *rows = dravel ? DravelMarkers : SornetMarkers;
    const int count = dravel ? int(std::size(DravelMarkers)) : int(std::size(SornetMarkers));
    const char *formName = dravel ? "DevDravel_v1_00_DevConfig" : "DevSornet_v1_00_DevConfig";
    if (dravel)
        window = std::make_unique<DevDravel_v1_00::DevConfig>();
    else
        window = std::make_unique<DevSornet_v1_00::DevConfig>();
    // The window is owned by the unique_ptr; with WA_DeleteOnClose on, a close would delete it a
    // second time.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(window->objectName(), QLatin1String(formName));
    QCOMPARE(window->windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(window->size(), dravel ? QSize(900, 600) : QSize(750, 730));

    QList<FormObject> table = commonObjects(formName);
    for (int i = 0; i < count; ++i)
        table.append({rows[i].name, "QLineEdit", "frame_fd"});
    // Each form must not contain the other model's markers.
    const QStringList absent = dravel ? QStringList{QStringLiteral("push_u1_vol"), QStringLiteral("enc_in_u1_fms")}
                                      : QStringList{QStringLiteral("push_sl01"), QStringLiteral("enc_in_gps")};
    const QStringList differences = FormCheck::check(window.get(), table, absent);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));

    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->tabPosition(), QTabWidget::South);
    QCOMPARE(tabs->currentIndex(), 1);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    QCOMPARE(titles, (QStringList{"1. DevConfig", "2. Edit", "3. Info", "4. Event"}));

    auto *frame = window->findChild<QFrame *>(QStringLiteral("frame_fd"));
    auto *image = window->findChild<QLabel *>(QStringLiteral("image_fd"));
    // The Dravel frame fits its picture exactly; the Sornet frame is wider than its 496-pixel
    // picture, and the image is not scaled to fill it.
    QCOMPARE(frame->geometry(), dravel ? QRect(210, 10, 654, 482) : QRect(210, 10, 654, 630));
    const QSize picture = dravel ? QSize(654, 482) : QSize(496, 630);
    QCOMPARE(image->geometry(), QRect(QPoint(0, 0), picture));
    QCOMPARE(image->pixmap().size(), picture);
    QVERIFY(!image->hasScaledContents());
    // Released keys are disabled markers, and the frame's style sheet targets disabled push_
    // markers to show that state.
    QVERIFY(frame->styleSheet().contains(QStringLiteral("[objectName^=\"push_\"]:disabled")));

    // Every marker over the picture, read-only, "0", keys released (red), knobs enabled.
    const QObjectList stack = frame->children();
    for (int i = 0; i < count; ++i) {
        const QString name = QLatin1String(rows[i].name);
        auto *marker = frame->findChild<QLineEdit *>(name);
        QVERIFY2(marker, qPrintable(name));
        QCOMPARE(marker->geometry(), rows[i].rect);
        QVERIFY(marker->isReadOnly());
        QCOMPARE(marker->text(), QStringLiteral("0"));
        QCOMPARE(marker->isEnabled(), !name.startsWith(QLatin1String("push_")));
        QCOMPARE(marker->alignment(), name.startsWith(QLatin1String("enc_in_")) ? Qt::AlignHCenter | Qt::AlignTop
                                                                                 : Qt::AlignCenter);
        QVERIFY2(stack.indexOf(marker) > stack.indexOf(image), qPrintable(name));
    }
}

void TstBezelUnitWindows::dravelKeysAndKnobs()
{
    auto *window = openWindow<DevDravel_v1_00::DevConfig>(DravelName);
    QVERIFY(window);
    auto *ui = window->form();
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    // The serial appears only once the board session has filled in the header, so this waits for a
    // live connection.
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == QStringLiteral("DR-1"); }, 5000));
    QCOMPARE(window->windowTitle(), DravelName);

    // A press and release of the key at byte 0 bit 0: green "1", then red "1".
    send(DravelName, {QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY(QTest::qWaitFor([&] { return ui->push_sl01->isEnabled() && ui->push_sl01->text() == "1"; }, 8000));
    send(DravelName, {QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    QVERIFY(QTest::qWaitFor([&] { return !ui->push_sl01->isEnabled(); }, 8000));
    QCOMPARE(ui->push_sl01->text(), QStringLiteral("1"));

    // The COM/VLOC outer knob (byte 5): +3, then -5.
    send(DravelName, {QStringLiteral("knob"), QStringLiteral("5"), QStringLiteral("3")});
    QVERIFY(QTest::qWaitFor([&] { return ui->enc_in_comvloc->text() == "3"; }, 8000));
    send(DravelName, {QStringLiteral("knob"), QStringLiteral("5"), QStringLiteral("-5")});
    QVERIFY(QTest::qWaitFor([&] { return ui->enc_in_comvloc->text() == "-2"; }, 8000));
    // The window keeps a running sum per encoder: 3 then -5 gives -2.
    QCOMPARE(window->encoderSum(2), -2);

    // Reset empties every marker; a key held through it stays green and its
    // release shows "0".
    send(DravelName, {QStringLiteral("key"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("1")});
    QVERIFY(QTest::qWaitFor([&] { return ui->push_sr05->isEnabled(); }, 8000));
    // On the Dravel, Reset empties every marker, but a key still down stays enabled, and its
    // release then counts from zero.
    ui->btnActionReset->click();
    const QList<QLineEdit *> markers = markerList(window, DravelMarkers, int(std::size(DravelMarkers)));
    for (QLineEdit *m : markers)
        QVERIFY2(m->text().isEmpty(), qPrintable(m->objectName()));
    QVERIFY(ui->push_sr05->isEnabled());
    send(DravelName, {QStringLiteral("key"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("0")});
    QVERIFY(QTest::qWaitFor([&] { return !ui->push_sr05->isEnabled(); }, 8000));
    QCOMPARE(ui->push_sr05->text(), QStringLiteral("0"));
    send(DravelName, {QStringLiteral("knob"), QStringLiteral("8"), QStringLiteral("1")});
    // The knob count also starts from zero after Reset.
    QVERIFY(QTest::qWaitFor([&] { return ui->enc_out_gps->text() == "1"; }, 8000));
}

void TstBezelUnitWindows::dravelIgnoresUnknownEvents()
{
    auto *window = openWindow<DevDravel_v1_00::DevConfig>(DravelName);
    QVERIFY(window);
    const QList<QLineEdit *> markers = markerList(window, DravelMarkers, int(std::size(DravelMarkers)));
    const QStringList before = textsOf(markers);
    // Push events 18 and up, encoder events 6 and up, and negative events all leave every marker
    // unchanged.
    for (int event : {18, 19, 255, -1})
        window->event_push(DevDravel_v1_00::EventPush(event), true);
    for (int event : {6, 7, -1})
        window->event_encoder(DevDravel_v1_00::EventEncoder(event), 1);
    QCOMPARE(textsOf(markers), before);
    // The last ones of the table still count.
    window->event_push(DevDravel_v1_00::EventPush(17), true);
    QCOMPARE(window->form()->push_gps->text(), QStringLiteral("1"));
    window->event_encoder(DevDravel_v1_00::EventEncoder(5), -1);
    QCOMPARE(window->form()->enc_out_gps->text(), QStringLiteral("-1"));
}

void TstBezelUnitWindows::sornetKnobAndReset()
{
    auto *window = openWindow<DevSornet_v1_00::DevConfig>(SornetName);
    QVERIFY(window);
    auto *ui = window->form();
    QCOMPARE(window->windowTitle(), SornetName);
    // The u1 large knob (byte 2): +2, +1, -4.
    for (const auto &[steps, shown] : {std::pair{"2", "2"}, std::pair{"1", "3"}, std::pair{"-4", "-1"}}) {
        send(SornetName, {QStringLiteral("knob"), QStringLiteral("2"), QLatin1String(steps)});
        QVERIFY2(QTest::qWaitFor([&] { return ui->enc_in_u1_fms->text() == QLatin1String(shown); }, 8000), shown);
    }
    // The u2 home key (byte 0 bit 5).
    send(SornetName, {QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("1")});
    QVERIFY(QTest::qWaitFor([&] { return ui->push_u2_home->isEnabled() && ui->push_u2_home->text() == "1"; }, 8000));
    send(SornetName, {QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("0")});
    QVERIFY(QTest::qWaitFor([&] { return !ui->push_u2_home->isEnabled(); }, 8000));
    QCOMPARE(ui->push_u2_home->text(), QStringLiteral("1"));

    // On the Sornet, Reset shows "0" on every marker instead of emptying it.
    ui->btnActionReset->click();
    for (QLineEdit *m : markerList(window, SornetMarkers, int(std::size(SornetMarkers))))
        QVERIFY2(m->text() == QStringLiteral("0"), qPrintable(m->objectName()));
    QCOMPARE(window->encoderSum(1), 0);
    // Out-of-range push 8 and encoder 6 are dropped without landing on the last real entries, so
    // push 7's count stays at 0.
    window->event_push(DevSornet_v1_00::EventPush(8), true);
    window->event_encoder(DevSornet_v1_00::EventEncoder(6), 1);
    QCOMPARE(window->pushCount(7), 0);
}

void TstBezelUnitWindows::secondOpenRaisesTheSameWindow()
{
    // Action 2 opens on tab 2; the later slotAction(0) must reuse this window, switch it to tab 0
    // and keep its push count of 1.
    auto *window = openWindow<DevSornet_v1_00::DevConfig>(SornetName, 2);
    QVERIFY(window);
    QCOMPARE(window->form()->tabWidget->currentIndex(), 2);
    window->event_push(DevSornet_v1_00::EventPush(0), true);
    handle(SornetName)->slotAction(0);
    QVERIFY(QTest::qWaitFor([&] { return window->form()->tabWidget->currentIndex() == 0; }, 5000));
    QCOMPARE(BoardWindowRig::shownWindows<DevSornet_v1_00::DevConfig>().size(), 1);
    QCOMPARE(window->pushCount(0), 1);
}

void TstBezelUnitWindows::closingWhileTheBoardGoes_data()
{
    QTest::addColumn<QString>("board");
    QTest::newRow("Dravel") << DravelName;
    QTest::newRow("Sornet") << SornetName;
}

void TstBezelUnitWindows::closingWhileTheBoardGoes()
{
    QFETCH(QString, board);
    // Twenty rounds of opening, dropping the board and closing; every third round waits round × 10
    // ms (0, 30, 60 …) before closing, to vary the timing.
    for (int round = 0; round < 20; ++round) {
        QPointer<BezelUnitWindow> window = board == DravelName
            ? static_cast<BezelUnitWindow *>(openWindow<DevDravel_v1_00::DevConfig>(board))
            : openWindow<DevSornet_v1_00::DevConfig>(board);
        QVERIFY2(window, qPrintable(QStringLiteral("round %1").arg(round)));
        // The connection count taken before the drop is the baseline that the reconnection wait
        // must exceed.
        const int connections = program(board).connections();
        QVERIFY(connections > 0);
        send(board, {QStringLiteral("drop")});
        if (round % 3 == 0)
            QTest::qWait(round * 10);
        // The close runs only if the window still exists; either way the round then requires it to
        // be destroyed within 5 s, which the QPointer reports by going null.
        if (window)
            window->close();
        QVERIFY(QTest::qWaitFor([&] { return !window; }, 5000));
        // The board comes back (under load a session may also end by a timeout:
        // more than one new connection is fine); the next round opens a new window on it.
        QVERIFY2(QTest::qWaitFor([&] { return program(board).connections() > connections; }, 15000),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(send(board, {QStringLiteral("info")}))));
    }
}

QTEST_MAIN(TstBezelUnitWindows)
#include "tst_bezelunitwindows.moc"
