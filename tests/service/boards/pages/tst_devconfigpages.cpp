// The pages every board window shares, against a live Pelcor over TCP: the
// six settings slots move the blocks between the panels and the driver
// through the board's handle and change only the bytes their panel edits;
// each save's notice says what became of it, on top of the windows; the
// device-events page runs and saves the board's script.
#include "support/BoardTestSupport.h"
#include "service/boards/pages/ShownNotices.h"
#include "service/devices/TreeRecorder.h"

#include "common/JsonStore.h"
#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/EmulatedBoard.h"
#include "platform/MessageBox.h"
#include "service/boards/avionics/PelcorDriver.h"
#include "service/boards/pages/DevConfigPages.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "service/scripting/LuaWidgetEditor.h"
#include "service/ui/WidgetEthLocal.h"
#include "service/ui/WidgetEthRemote.h"
#include "service/ui/WidgetTagUser.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Drives the shared settings pages of a board window against an emulated Pelcor board connected to
// an in-process device service over loopback TCP. Each test starts a fresh board through
// startPelcor and wraps its handle in a Host, whose panels and tab widget are handed to
// DevConfigPages. It then calls attach and settle so the board's replies reach the panels. Checks
// compare the bytes the emulator recorded per command, or the notices captured by the MessageBox
// responder. localBlock, remoteBlock and tagBlock build both the blocks seeded into the emulator
// and the writes expected back. Two tests block the driver thread with a posted job so they can
// act before replies arrive.
QByteArray localBlock()
{
    // 28 bytes: two flag bytes, the MAC at offsets 2 to 7, then twenty address bytes from offset
    // 8; getIp in attachShowsTheBoardsBlocks reads the first four of those back.
    QByteArray b(28, '\0');
    b[0] = 1;                                                   // enabled
    b[1] = 0;                                                   // no DHCP
    const char mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(b.data() + 2, mac, 6);
    const quint8 rest[20] = {192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1, 8, 8, 8, 8, 1, 1, 1, 1};
    std::memcpy(b.data() + 8, rest, 20);
    return b;
}

// Seven bytes: the mode, four fixed bytes, then the port low byte first; remoteBlock(2, 7700) ends
// in 0x14, 0x1E because 7700 is 0x1E14.
QByteArray remoteBlock(quint8 mode, quint16 port)
{
    QByteArray b(7, '\0');
    b[0] = char(mode);
    b[1] = char(10), b[2] = 0, b[3] = 0, b[4] = char(7);
    b[5] = char(port & 0xFF);
    b[6] = char(port >> 8);
    return b;
}

// 58 bytes: at most 31 bytes of text from offset 0, so byte 31 always stays zero, then a filler at
// 32 to 57 that lets a test tell whether a save carried those bytes back.
QByteArray tagBlock(const QByteArray &text)
{
    QByteArray b(58, '\0');
    std::memcpy(b.data(), text.constData(), size_t(qMin(text.size(), 31)));
    // Writes 0xA0 at offset 32 up to 0xB9 at offset 57.
    for (int i = 32; i < 58; ++i)
        b[i] = char(0xA0 + i - 32);   // what the board keeps beyond the text
    return b;
}

// A window's worth of the shared pages.
struct Host
{
    QWidget window;
    QTabWidget *tabs = new QTabWidget(&window);
    WidgetEthLocal *local = new WidgetEthLocal(&window);
    WidgetEthRemote *remote = new WidgetEthRemote(&window);
    WidgetTagUser *tag = new WidgetTagUser(&window);
    LuaWidgetEditor *editor = new LuaWidgetEditor(&window);
    // Declared last, so it is destroyed first, while the panels it points to still live; the
    // panels and tab widget are children of window and go when window is destroyed last.
    std::unique_ptr<DevConfigPages> pages;

    explicit Host(DevBoardHandle *handle)
    {
        tabs->addTab(new QWidget, QStringLiteral("1. DevConfig"));
        tabs->addTab(new QWidget, QStringLiteral("2. Edit"));
        // Starting on the second tab makes attach's switch to the first one observable.
        tabs->setCurrentIndex(1);
        pages = std::make_unique<DevConfigPages>(handle, DevConfigPages::Pages{local, remote, tag, tabs, editor});
    }
    // Finds the button by object name among the panel's descendants; clicked is emitted before
    // click returns, and the tests compare m_notices right after a click.
    void click(QWidget *panel, const char *button) { panel->findChild<QPushButton *>(QLatin1String(button))->click(); }
};

} // namespace

class TstDevConfigPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eventTemplate();
    void attachShowsTheBoardsBlocks();
    void savesChangeOnlyTheirBytes();
    void twoSavesBeforeAPollWriteOnce();
    void saveBeforeTheBoardsValuesSaysSo();
    void noticesStayOnTop();
    void deviceEventsScriptRunsAndSaves();
    void boardGoneLeavesThePagesInert();

private:
    // Boxes are answered at once and kept as "title|text".
    void answerNotices();
    // Returns the open handle of a freshly connected board, or null if command 31 never arrived or
    // no row named for the board appeared within 5 s.
    DevBoardHandle *startPelcor();
    // Waits until the GUI thread got back every reply the board sent so far.
    void settle(DevBoardHandle *handle);

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<TreeRecorder> m_tree;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<EmulatedBoard> m_board;
    // Each captured "title|text", cleared in init and by tests that count notices.
    QStringList m_notices;
    // Incremented per board, giving each board its own serial and so its own device file name.
    int m_serial = 0;
};

void TstDevConfigPages::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    // Registered once for the whole run so the service can build a Pelcor driver for each test's
    // board.
    DevPelcor_v1_00::Driver::registerModel();
    // Installed once; noticesStayOnTop removes it for two clicks and then reinstalls it.
    answerNotices();
}

void TstDevConfigPages::answerNotices()
{
    MessageBox::setResponder([this](QMessageBox::Icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons) {
        m_notices << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    });
}

void TstDevConfigPages::init()
{
    Config *config = Config::instance();
    // Port 0 lets the system pick a free port on loopback; startPelcor reads the chosen one back
    // through listenPort.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    m_tree = std::make_unique<TreeRecorder>();
    m_root = std::make_unique<TreeNode>(nullptr);
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
    m_notices.clear();
}

void TstDevConfigPages::cleanup()
{
    // The board goes first, then the service; pending events are processed before the root and the
    // recorder are destroyed.
    m_board.reset();
    m_devices.reset();
    QCoreApplication::processEvents();
    m_root.reset();
    m_tree.reset();
}

DevBoardHandle *TstDevConfigPages::startPelcor()
{
    EmulatedBoard::Options options;
    options.model = 6;
    options.port = m_devices->tcpServer()->listenPort();
    // PG-1, PG-2 and so on; deviceEventsScriptRunsAndSaves builds the expected device file name
    // from it.
    options.serial = QStringLiteral("PG-%1").arg(++m_serial);
    m_board = std::make_unique<EmulatedBoard>(options);
    BoardEngine *engine = m_board->engine();
    // Seeded before start, so the board's first replies already carry these blocks.
    engine->setBlock(BoardEngine::BlockLocal, localBlock());
    engine->setBlock(BoardEngine::BlockRemote, remoteBlock(2, 7700));
    engine->setBlock(BoardEngine::BlockTag, tagBlock("Left"));
    m_board->start();
    // The board having received command 31 is taken as the service reaching its regular reads.
    if (!BoardTest::waitCommand(engine, 31))
        return nullptr;
    TreeNode *row = nullptr;
    QDeadlineTimer deadline(5000);
    // The row only shows once the GUI thread has handled the server's tree updates, so events are
    // pumped while looking for it.
    while (!row && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        row = m_tree->find(m_devices->tcpServer()->node(), QStringLiteral("Pelcor v1.00 #1"));
    }
    DevBoardHandle *handle = DevBoardHandle::of(row);
    return handle && handle->isOpen() ? handle : nullptr;
}

void TstDevConfigPages::settle(DevBoardHandle *handle)
{
    bool done = false;
    // The job returns a dummy value; only the arrival of its answer matters, and QTRY_VERIFY pumps
    // events for up to 10 s until it does.
    handle->request<int>([](DevDriver &) { return 0; }, this, [&done](const int &) { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
}

void TstDevConfigPages::eventTemplate()
{
    const QString text = DevConfigPages::eventTemplate();
    // Length and newline count pin the whole template; only its start and end are compared as
    // text.
    QCOMPARE(text.size(), 511);
    QCOMPARE(text.count(QLatin1Char('\n')), 26);
    QVERIFY(text.startsWith(QStringLiteral("\nlocal var = VarNode(\"insert.variable.here\")\n\n") + QString(80, '-')));
    QVERIFY(text.endsWith(QStringLiteral("function on_device_detach()\n\nend\n")));
}

void TstDevConfigPages::attachShowsTheBoardsBlocks()
{
    DevBoardHandle *handle = startPelcor();
    QVERIFY(handle);
    Host host(handle);
    host.pages->attach();
    settle(handle);
    // attach moved from the Edit tab set in Host to the first tab.
    QCOMPARE(host.tabs->currentIndex(), 0);
    // Remote: mode 2 with its own port, not the mode's default 7600.
    quint8 mode = 0;
    quint16 port = 0;
    host.remote->getMode(&mode);
    host.remote->getPort(&port);
    QCOMPARE(int(mode), 2);
    QCOMPARE(int(port), 7700);
    quint8 ip[4] = {};
    host.local->getIp(ip);
    // The four bytes at offsets 8 to 11 of localBlock.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(ip), 4), QByteArray::fromHex("c0a80132"));
    QCOMPARE(host.tag->findChild<QLineEdit *>()->text(), QStringLiteral("Left"));
    // The evaluator is in window mode while the pages are attached, and leaves it with them.
    bool windowMode = false;
    handle->request<bool>([](DevDriver &d) { return static_cast<DevPelcor_v1_00::Driver &>(d).eval()->windowMode(); },
                          this, [&](const bool &on) { windowMode = on; });
    // windowMode starts false, so this waits for the driver to report window mode on.
    QTRY_VERIFY_WITH_TIMEOUT(windowMode, 10000);
    // Destroying the pages must take the evaluator out of window mode again.
    host.pages.reset();
    handle->request<bool>([](DevDriver &d) { return static_cast<DevPelcor_v1_00::Driver &>(d).eval()->windowMode(); },
                          this, [&](const bool &on) { windowMode = on; });
    QTRY_VERIFY_WITH_TIMEOUT(!windowMode, 10000);
}

void TstDevConfigPages::savesChangeOnlyTheirBytes()
{
    DevBoardHandle *handle = startPelcor();
    QVERIFY(handle);
    BoardEngine *engine = m_board->engine();
    Host host(handle);
    host.pages->attach();
    settle(handle);

    // Local: a new mask; the MAC stays as the board reported it.
    const quint8 mask[4] = {255, 255, 0, 0};
    host.local->setMask(mask);
    // The count taken here marks where this test's requests begin; the three waits below look only
    // at later ones.
    const quint32 before = engine->requestCount();
    host.click(host.local, "btnEthLocalSave");
    QVERIFY(engine->waitForCommand(22, before, 10000) >= 0);
    QByteArray expected = localBlock();
    // Offsets 14 and 15 are the last two mask bytes: the seeded 255, 0 become 0, 0, and every
    // other byte, the MAC included, must match the seeded block.
    expected[14] = 0;
    expected[15] = 0;
    QCOMPARE(engine->lastWrite(22), expected);
    QCOMPARE(m_notices.last(), QStringLiteral("Pelcor v1.00|") + DevConfigPages::restartNotice());

    // Remote: mode 1 puts 5801 in the port box; the save stores it.
    host.remote->setMode(1);
    host.click(host.remote, "btnEthRemoteSave");
    QVERIFY(engine->waitForCommand(24, before, 10000) >= 0);
    QCOMPARE(engine->lastWrite(24), remoteBlock(1, 5801));

    // Tag: UTF-8 longer than 31 bytes is cut to 31; bytes 32 to 57 go back unchanged.
    host.tag->findChild<QLineEdit *>()->setText(QString(20, QChar(0x00E9)));   // 40 bytes in UTF-8
    host.click(host.tag, "btnUserSave");
    QVERIFY(engine->waitForCommand(27, before, 10000) >= 0);
    const QByteArray tag = engine->lastWrite(27);
    QCOMPARE(tag.size(), 58);
    const qsizetype end = tag.indexOf('\0');
    // 31 is odd, so the cut falls inside the sixteenth é: the text ends at 30 if the half
    // character is dropped, or at 31 if the raw bytes are kept.
    QVERIFY(end >= 30 && end <= 31);
    // Whatever was kept must be a prefix of the typed text's UTF-8.
    QVERIFY(QString(20, QChar(0x00E9)).toUtf8().startsWith(tag.left(end)));
    // The filler the board reported at 32 to 57 must come back untouched.
    QCOMPARE(tag.mid(32), tagBlock("").mid(32));
    QCOMPARE(m_notices.last(), QStringLiteral("Pelcor v1.00|") + DevConfigPages::acceptedNotice());
}

void TstDevConfigPages::twoSavesBeforeAPollWriteOnce()
{
    DevBoardHandle *handle = startPelcor();
    QVERIFY(handle);
    BoardEngine *engine = m_board->engine();
    Host host(handle);
    host.pages->attach();
    settle(handle);
    // The board's thread is held while both saves are made.
    QSemaphore held, release;
    handle->post([&](DevDriver &) {
        held.release();
        release.acquire();
    });
    QVERIFY(held.tryAcquire(1, 10000));
    const quint32 before = engine->requestCount();
    // Both saves are made while the driver is blocked; only the later port should reach the board.
    host.remote->setPort(7001);
    host.click(host.remote, "btnEthRemoteSave");
    host.remote->setPort(7002);
    host.click(host.remote, "btnEthRemoteSave");
    release.release();
    QVERIFY(engine->waitForCommand(24, before, 10000) >= 0);
    // Waiting for a command 31 past the current count lets a later round pass, so a second write
    // of 24 would have shown by then.
    QVERIFY(engine->waitForCommand(31, engine->requestCount(), 10000) >= 0);
    int writes = 0;
    for (const BoardRequest &r : engine->requests(before))
        writes += r.command == 24 ? 1 : 0;
    QCOMPARE(writes, 1);
    // Mode 2 from the seeded block, port 7002 from the second save.
    QCOMPARE(engine->lastWrite(24), remoteBlock(2, 7002));
}

void TstDevConfigPages::deviceEventsScriptRunsAndSaves()
{
    DevBoardHandle *handle = startPelcor();
    QVERIFY(handle);
    Host host(handle);
    // Collects what the handle reports for script runs and saves; read at the end of the test.
    QSignalSpy results(handle, &DevBoardHandle::signalScriptResult);
    host.pages->attach();
    settle(handle);
    const QString script = QStringLiteral("function on_device_running() end\n");
    // The file a save should write, named after the model and this board's serial.
    const QString file = m_folder->devicesDir() + QStringLiteral("/Pelcor v1.00_PG-%1.json").arg(m_serial);

    // Run: the evaluator takes the script, the file does not change.
    emit host.editor->signalScriptLoad(script);
    settle(handle);
    QString held;
    handle->request<QString>([](DevDriver &d) { return d.evaluator()->getEventScript(); }, this,
                             [&](const QString &s) { held = s; });
    QTRY_COMPARE_WITH_TIMEOUT(held, script, 10000);
    QVERIFY(!QFile::exists(file));

    // Save: stored under "device_event"; a script that does not load is stored as typed.
    const QString broken = QStringLiteral("function on_device_running(\n");
    emit host.editor->signalScriptSave(broken);
    settle(handle);
    JsonStore store;
    store.fileName = file;
    // JsonStore reads the file back; the check repeats until the saved text shows up or 10 s pass.
    QTRY_VERIFY_WITH_TIMEOUT(store.load() && store.getValue(QStringLiteral("device_event")) == broken, 10000);
    // The editor was told: the load's error, then the file's name.
    const QString saved = QStringLiteral("File saved: \"");
    const QString named = QStringLiteral("/Pelcor v1.00_PG-%1.json\"").arg(m_serial);
    // Waits until the last result's text starts with the saved message; its end must name this
    // board's file.
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty() && results.last().at(1).toString().startsWith(saved), 10000);
    QVERIFY(results.last().at(1).toString().endsWith(named));
    // The result before it carries false, from the failed load of the broken script.
    QCOMPARE(results.at(results.size() - 2).at(0).toBool(), false);
}

void TstDevConfigPages::boardGoneLeavesThePagesInert()
{
    DevBoardHandle *handle = startPelcor();
    QVERIFY(handle);
    Host host(handle);
    host.pages->attach();
    settle(handle);
    QSignalSpy closed(handle, &DevBoardHandle::signalClosed);
    // Destroying the emulator drops its TCP connection, and the handle must report closed exactly
    // once.
    m_board.reset();
    QTRY_VERIFY_WITH_TIMEOUT(closed.size() == 1, 20000);
    // A save says the board is gone; nothing else answers.
    m_notices.clear();
    host.click(host.remote, "btnEthRemoteSave");
    host.click(host.tag, "btnUserSave");
    const QString gone = QStringLiteral("Pelcor v1.00|") + DevConfigPages::goneNotice();
    // Each save raises the gone notice at once, and nothing is sent anywhere.
    QCOMPARE(m_notices, (QStringList{gone, gone}));
    const QString shownTag = host.tag->findChild<QLineEdit *>()->text();
    // Refresh and a script save after the board is gone change nothing: the tag text stays and no
    // further notice appears.
    host.click(host.tag, "btnUserRefresh");
    emit host.editor->signalScriptSave(QStringLiteral("x = 1"));
    // One pass of the event loop gives any queued reaction a chance to show before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(host.tag->findChild<QLineEdit *>()->text(), shownTag);
    QCOMPARE(m_notices.size(), 2);
}

void TstDevConfigPages::saveBeforeTheBoardsValuesSaysSo()
{
    DevBoardHandle *handle = startPelcor();
    QVERIFY(handle);
    BoardEngine *engine = m_board->engine();
    // The board's thread is held: the panels still show their blanks.
    QSemaphore held, release;
    // Held before the pages exist, so attach's reads cannot be answered and the panels keep their
    // blank values.
    handle->post([&](DevDriver &) {
        held.release();
        release.acquire();
    });
    QVERIFY(held.tryAcquire(1, 10000));
    // Releases the driver thread if the test leaves early; it is dismissed below once the thread
    // is released by hand.
    auto letGo = qScopeGuard([&] { release.release(); });
    Host host(handle);
    host.pages->attach();
    const quint32 before = engine->requestCount();
    // Both saves come before the panels were filled from the board.
    host.click(host.tag, "btnUserSave");
    host.click(host.local, "btnEthLocalSave");
    letGo.dismiss();
    release.release();
    // After the release the attach's reads complete, and settle waits for them to reach the
    // panels.
    settle(handle);
    const QString notRead = QStringLiteral("Pelcor v1.00|") + DevConfigPages::notReadNotice();
    QCOMPARE(m_notices, (QStringList{notRead, notRead}));
    QCOMPARE(host.tag->findChild<QLineEdit *>()->text(), QStringLiteral("Left"));
    // Nothing went to the board: its next input reads come, no write.
    QVERIFY(engine->waitForCommand(31, engine->requestCount(), 10000) >= 0);
    for (const BoardRequest &r : engine->requests(before))
        QVERIFY2(r.command != 22 && r.command != 27, qPrintable(QString::number(r.command)));
    // Once shown, the same save goes through.
    host.click(host.tag, "btnUserSave");
    QCOMPARE(m_notices.last(), QStringLiteral("Pelcor v1.00|") + DevConfigPages::acceptedNotice());
    QVERIFY(engine->waitForCommand(27, before, 10000) >= 0);
}

void TstDevConfigPages::noticesStayOnTop()
{
    DevBoardHandle *handle = startPelcor();
    QVERIFY(handle);
    Host host(handle);
    host.pages->attach();
    settle(handle);
    // With no responder the boxes are really shown; ShownNotices collects each one.
    MessageBox::setResponder({});
    ShownNotices shown;
    host.click(host.remote, "btnEthRemoteSave");
    host.click(host.tag, "btnUserSave");
    // Reinstalled before the checks, so a failing check still leaves later tests with boxes
    // answered.
    answerNotices();
    QCOMPARE(shown.seen.size(), 2);
    for (const ShownNotices::Notice &notice : std::as_const(shown.seen)) {
        QCOMPARE(notice.title, QStringLiteral("Pelcor v1.00"));
        QCOMPARE(notice.icon, QMessageBox::NoIcon);
        QVERIFY(notice.onTop);
        QVERIFY(notice.parentless);
    }
    // In click order: the remote save gives the restart notice, the tag save the accepted one.
    QCOMPARE(shown.seen[0].text, DevConfigPages::restartNotice());
    QCOMPARE(shown.seen[1].text, DevConfigPages::acceptedNotice());
}

QTEST_MAIN(TstDevConfigPages)
#include "tst_devconfigpages.moc"
