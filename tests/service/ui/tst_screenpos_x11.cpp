// Window-placement rules on a real X11 display: a private Xvfb with xlogo, a
// plain X client, as the other program's window; once with no window manager
// and once under openbox, an EWMH window manager that frames its windows. A
// rule moves and sizes the window, strips its frame, clicks into it once (xev
// sees the click) with the cursor put back, puts it back when it is moved
// away, raises, minimises and restores it, and closes it.
#include "support/ChildProcess.h"

#include "common/Logger.h"
#include "platform/X11WindowSystem.h"
#include "service/ui/WindowPlacement.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// What an X tool of the machine prints about the display.
QString xtool(const QString &display, const QString &program, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int field(const QString &text, const char *name)
{
    return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name))).match(text).captured(1).toInt();
}

// The X11 window system, counting the moves asked of it, so that a test knows
// which ticks asked for one.
class MoveCountingX11 : public X11WindowSystem
{
public:
    using X11WindowSystem::X11WindowSystem;

    void move(Window window, const QRect &outer) override
    {
        ++moves;
        X11WindowSystem::move(window, outer);
    }

    int moves = 0;
};

} // namespace

class TstScreenPosX11 : public QObject
{
    Q_OBJECT

public:
    explicit TstScreenPosX11(bool managed) : m_managed(managed) {}

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xlogo", "xev", "xwininfo", "xprop", "xdotool", "openbox"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
        // Xvfb picks a free display and prints its number on standard output.
        QVERIFY(m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                        QStringLiteral("-screen"), QStringLiteral("0"),
                                                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                        QStringLiteral("tcp")}));
        const QRegularExpression number(QStringLiteral("(?m)^(\\d+)$"));
        QTRY_VERIFY_WITH_TIMEOUT(number.match(m_server.output()).hasMatch(), 30000);
        m_display = QStringLiteral(":") + number.match(m_server.output()).captured(1);
        if (m_managed) {
            m_manager.setEnv(QStringLiteral("DISPLAY"), m_display);
            QVERIFY(m_manager.start(QStringLiteral("openbox")));
            QTRY_VERIFY_WITH_TIMEOUT(xtool(m_display, QStringLiteral("xprop"),
                                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                         .contains(QLatin1String("window id")),
                                     15000);
        }
        m_system = std::make_unique<MoveCountingX11>(m_display.toLocal8Bit());
        QVERIFY(m_system->isConnected());
        WindowSystem::setInstance(m_system.get());
        Logger::instance()->fileName.clear();
    }

    void cleanupTestCase()
    {
        WindowSystem::setInstance(nullptr);
        m_system.reset();
        for (ChildProcess *process : {&m_client, &m_lower, &m_upper, &m_tester, &m_manager, &m_server})
            process->terminate();
    }

    void ruleMovesSizesClicksAndCloses()
    {
        m_client.setEnv(QStringLiteral("DISPLAY"), m_display);
        QVERIFY(m_client.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("100x100+0+0")}));
        WindowSystem::Window found = 0;
        QTRY_VERIFY_WITH_TIMEOUT((found = m_system->find(QStringLiteral("xlogo"), QStringLiteral("XLOGO"))) != 0, 15000);
        QCOMPARE(m_system->find(QStringLiteral("XLogo"), QStringLiteral("another title")), WindowSystem::Window(0));
        QCOMPARE(m_system->find(QStringLiteral("NoSuchClass"), QString()), WindowSystem::Window(0));

        WindowPlacement rule;
        rule.name = QStringLiteral("logo");
        rule.name_class = QStringLiteral("XLogo");
        rule.name_window = QStringLiteral("xlogo");
        rule.pos_left = 40;
        rule.pos_top = 30;
        rule.pos_width = 300;
        rule.pos_heigth = 200;
        rule.remove_border = true;
        rule.force_mouse_click = true;
        m_system->setCursor(QPoint(900, 700));
        const QRect wanted(40, 30, 300, 200);
        // Without its frame (the window manager takes it off after the first
        // tick) the window is put back to the wanted outer rectangle.
        QVERIFY(ticksUntil(rule, [&] { return outerRect(found) == wanted; }));
        QCOMPARE(rule.window, found);
        QRect outer;
        QVERIFY(m_system->outerRect(found, &outer));
        QCOMPARE(outer, wanted);
        QCOMPARE(m_system->cursor(), QPoint(900, 700));
        // No caption and no frame: the window manager is asked for no decorations.
        const QString hints = xtool(m_display, QStringLiteral("xprop"),
                                    {QStringLiteral("-id"), QString::number(found), QStringLiteral("_MOTIF_WM_HINTS")});
        QVERIFY2(hints.contains(QLatin1String("0x2, 0x0, 0x0")), qPrintable(hints));
        QCOMPARE(m_system->style(found) & (WindowSystem::StyleCaption | WindowSystem::StyleThickFrame), 0u);

        // Moved away by someone else, it is put back at the next tick.
        xtool(m_display, QStringLiteral("xdotool"),
              {QStringLiteral("windowmove"), QString::number(found), QStringLiteral("500"), QStringLiteral("400")});
        QTRY_VERIFY(outerRect(found).topLeft() != wanted.topLeft());
        QVERIFY(ticksUntil(rule, [&] { return outerRect(found) == wanted; }));

        // Asked to close, the client leaves; the rule forgets its window.
        rule.force_window_close = true;
        rule.apply(false);
        QVERIFY(m_client.waitForExit(10000));
        QTRY_VERIFY(!m_system->exists(found));
        rule.apply(false);
        QCOMPARE(rule.window, WindowSystem::Window(0));
    }

    void ruleRaisesMinimisesAndRestores()
    {
        for (auto &[client, title] : {std::pair<ChildProcess *, const char *>{&m_lower, "lower"},
                                      std::pair<ChildProcess *, const char *>{&m_upper, "upper"}}) {
            client->setEnv(QStringLiteral("DISPLAY"), m_display);
            QVERIFY(client->start(QStringLiteral("xlogo"), {QStringLiteral("-title"), QLatin1String(title)}));
            QTRY_VERIFY_WITH_TIMEOUT(m_system->find(QString(), QLatin1String(title)) != 0, 15000);
        }
        const WindowSystem::Window lower = m_system->find(QString(), QStringLiteral("lower"));
        const WindowSystem::Window upper = m_system->find(QString(), QStringLiteral("upper"));
        QTRY_VERIFY(above(upper, lower));

        WindowPlacement rule;
        rule.name_window = QStringLiteral("lower");
        rule.bring_window_to_front = true;
        rule.apply(false);
        QTRY_VERIFY(above(lower, upper));

        rule.force_window_minimize = true;
        rule.apply(false);
        QTRY_VERIFY(mapState(lower) == QLatin1String("IsUnMapped"));
        QTRY_VERIFY((m_system->style(lower) & WindowSystem::StyleMinimize) != 0 || !m_managed);
        rule.force_window_minimize = false;
        rule.force_window_maximize = true;   // the restore request: back to the normal state
        rule.apply(false);
        QTRY_VERIFY(mapState(lower) == QLatin1String("IsViewable"));
        QCOMPARE(m_system->style(lower) & WindowSystem::StyleMinimize, 0u);
    }

    // The click reaches the window at the middle of the wanted rectangle: xev,
    // the X event tester, prints the button press and release it receives.
    void ruleClicksIntoTheWindow()
    {
        m_tester.setEnv(QStringLiteral("DISPLAY"), m_display);
        QVERIFY(m_tester.start(QStringLiteral("xev"), {QStringLiteral("-event"), QStringLiteral("button")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_system->find(QString(), QStringLiteral("Event Tester")) != 0, 15000);
        WindowPlacement rule;
        rule.name_window = QStringLiteral("event tester");
        rule.pos_left = 100;
        rule.pos_top = 100;
        rule.pos_width = 201;
        rule.pos_heigth = 150;
        rule.force_mouse_click = true;
        m_system->setCursor(QPoint(10, 10));
        const WindowSystem::Window tester = m_system->find(QString(), QStringLiteral("Event Tester"));
        // The window may be found before it is shown, and a window manager
        // that takes it over then places it its own way and the next tick asks
        // again; the click waits for the window shown where it is wanted.
        const auto placed = [&] {
            QRect outer;
            return m_system->outerRect(tester, &outer) && outer == QRect(100, 100, 201, 150);
        };
        QVERIFY(ticksUntil(rule, [&] { return rule.clickDone; }));
        QVERIFY(placed());
        QVERIFY(m_tester.waitForOutput(QStringLiteral("ButtonRelease"), 10000));
        const QString events = m_tester.output();
        QVERIFY2(events.contains(QLatin1String("ButtonPress")), qPrintable(events));
        QVERIFY2(events.contains(QLatin1String("root:(200,175)")), qPrintable(events));
        QCOMPARE(m_system->cursor(), QPoint(10, 10));
        rule.apply(false);   // once per window
        QTest::qWait(300);
        QCOMPARE(m_tester.output().count(QLatin1String("ButtonPress")), 1);
    }

    // A size below the window's minimum, which a window manager refuses: the
    // ticks never hold the GUI thread waiting for a move that does not come.
    void refusedMoveKeepsTheGuiResponsive()
    {
        ChildProcess stubborn;
        stubborn.setEnv(QStringLiteral("DISPLAY"), m_display);
        QVERIFY(stubborn.start(QStringLiteral("xlogo"), {QStringLiteral("-title"), QStringLiteral("stubborn"),
                                                         QStringLiteral("-xrm"), QStringLiteral("*minWidth: 300"),
                                                         QStringLiteral("-xrm"), QStringLiteral("*minHeight: 250")}));
        WindowSystem::Window found = 0;
        QTRY_VERIFY_WITH_TIMEOUT((found = m_system->find(QString(), QStringLiteral("stubborn"))) != 0, 15000);
        WindowPlacement rule;
        rule.name_window = QStringLiteral("stubborn");
        rule.pos_top = 30;
        rule.pos_width = 100;
        rule.pos_heigth = 100;

        // How long each tick that asked for a move held the GUI thread. A
        // refused move is not asked again until the rule changes, so the rule
        // goes back and forth between two places and every tick asks. A move
        // that waited for the window manager would hold each of those ticks;
        // the machine's load slows one now and then, which leaves the median.
        QList<qint64> held;
        for (int tick = 0; tick < 20; ++tick) {
            rule.pos_left = tick % 2 ? 60 : 40;
            const int moves = m_system->moves;
            QElapsedTimer clock;
            clock.start();
            rule.apply(false);
            const qint64 elapsed = clock.elapsed();
            if (m_system->moves != moves)
                held << elapsed;
            QTest::qWait(100);
        }
        std::sort(held.begin(), held.end());
        QString list;
        for (qint64 ms : held)
            list += QString::number(ms) + QLatin1Char(' ');
        const QString measured = QStringLiteral("ticks that moved held the GUI thread (ms): ") + list;
        QVERIFY2(held.size() >= 10, qPrintable(measured));
        QVERIFY2(held.at(held.size() / 2) < 100, qPrintable(measured));
        QCOMPARE(rule.window, found);
        if (m_managed)
            QVERIFY(outerRect(found).width() > 100);   // the window manager kept the minimum
        else
            QCOMPARE(outerRect(found), QRect(60, 30, 100, 100));
    }

private:
    // Applies the rule once a tick (100 ms here) until the condition holds.
    bool ticksUntil(WindowPlacement &rule, const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(15000);
        for (;;) {
            rule.apply(false);
            QTest::qWait(100);
            if (condition())
                return true;
            if (deadline.hasExpired())
                return false;
        }
    }

    // The outer rectangle as xwininfo reports it: the frame's under a window
    // manager, else the window's own with its border.
    QRect outerRect(WindowSystem::Window window) const
    {
        QStringList args = {QStringLiteral("-id"), QString::number(window)};
        if (m_managed)
            args.prepend(QStringLiteral("-frame"));
        const QString text = xtool(m_display, QStringLiteral("xwininfo"), args);
        const int border = field(text, "Border width");
        return QRect(field(text, "Absolute upper-left X"), field(text, "Absolute upper-left Y"),
                     field(text, "Width") + 2 * border, field(text, "Height") + 2 * border);
    }

    // Whether a is stacked over b: the window manager's stacking list (bottom
    // first), or the root's children as xwininfo lists them (top first).
    bool above(WindowSystem::Window a, WindowSystem::Window b) const
    {
        if (m_managed) {
            const QString list = xtool(m_display, QStringLiteral("xprop"),
                                       {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
            return list.indexOf(QStringLiteral("0x%1").arg(a, 0, 16)) > list.indexOf(QStringLiteral("0x%1").arg(b, 0, 16));
        }
        const QString tree =
            xtool(m_display, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        return tree.indexOf(QStringLiteral("0x%1 ").arg(a, 0, 16)) < tree.indexOf(QStringLiteral("0x%1 ").arg(b, 0, 16));
    }

    QString mapState(WindowSystem::Window window) const
    {
        const QString info = xtool(m_display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        return QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(info).captured(1);
    }

    bool m_managed;
    ChildProcess m_server;
    ChildProcess m_manager;
    ChildProcess m_lower;
    ChildProcess m_upper;
    ChildProcess m_client;
    ChildProcess m_tester;
    QString m_display;
    std::unique_ptr<MoveCountingX11> m_system;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TstScreenPosX11 bare(false);
    TstScreenPosX11 managed(true);
    const int bareFailed = QTest::qExec(&bare, argc, argv);
    return bareFailed | QTest::qExec(&managed, argc, argv);
}

#include "tst_screenpos_x11.moc"
