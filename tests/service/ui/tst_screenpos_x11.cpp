// Window-placement rules on a real X11 display: a private Xvfb with xlogo, a
// plain X client, as the other program's window. A rule moves and sizes it,
// strips its frame, clicks into it with the cursor put back, puts it back when
// it is moved away, and closes it.
#include "support/ChildProcess.h"

#include "common/Logger.h"
#include "platform/X11WindowSystem.h"
#include "service/ui/WindowPlacement.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

// The outer rectangle as xwininfo reports it: its corner is the outer one, its
// size the inside of the border.
QRect xwininfoRect(const QString &display, WindowSystem::Window window)
{
    const QString text = xtool(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    auto field = [&text](const char *name) {
        return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name))).match(text).captured(1).toInt();
    };
    const int border = field("Border width");
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width") + 2 * border,
                 field("Height") + 2 * border);
}

} // namespace

class TstScreenPosX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xlogo", "xwininfo", "xprop", "xdotool"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
        // Xvfb picks a free display and prints its number on standard output.
        QVERIFY(m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                        QStringLiteral("-screen"), QStringLiteral("0"),
                                                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                        QStringLiteral("tcp")}));
        const QRegularExpression number(QStringLiteral("(?m)^(\\d+)$"));
        QTRY_VERIFY_WITH_TIMEOUT(number.match(m_server.output()).hasMatch(), 30000);
        m_display = QStringLiteral(":") + number.match(m_server.output()).captured(1);
        m_system = std::make_unique<X11WindowSystem>(m_display.toLocal8Bit());
        QVERIFY(m_system->isConnected());
        WindowSystem::setInstance(m_system.get());
        Logger::instance()->fileName.clear();
    }

    void cleanupTestCase()
    {
        WindowSystem::setInstance(nullptr);
        m_system.reset();
        m_client.terminate();
        m_lower.terminate();
        m_upper.terminate();
        m_server.terminate();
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
        rule.apply(false);
        QCOMPARE(rule.window, found);
        QTRY_COMPARE(xwininfoRect(m_display, found), QRect(40, 30, 300, 200));
        QRect outer;
        QVERIFY(m_system->outerRect(found, &outer));
        QCOMPARE(outer, QRect(40, 30, 300, 200));
        QCOMPARE(m_system->cursor(), QPoint(900, 700));
        // No caption and no frame: the window manager is asked for no decorations.
        const QString hints = xtool(m_display, QStringLiteral("xprop"),
                                    {QStringLiteral("-id"), QString::number(found), QStringLiteral("_MOTIF_WM_HINTS")});
        QVERIFY2(hints.contains(QLatin1String("0x2, 0x0, 0x0")), qPrintable(hints));
        QCOMPARE(m_system->style(found) & (WindowSystem::StyleCaption | WindowSystem::StyleThickFrame), 0u);

        // Moved away by someone else, it is put back at the next tick.
        xtool(m_display, QStringLiteral("xdotool"),
              {QStringLiteral("windowmove"), QString::number(found), QStringLiteral("500"), QStringLiteral("400")});
        QTRY_COMPARE(xwininfoRect(m_display, found).topLeft(), QPoint(500, 400));
        rule.apply(false);
        QTRY_COMPARE(xwininfoRect(m_display, found), QRect(40, 30, 300, 200));

        // Asked to close, the client leaves; the rule forgets its window.
        rule.force_window_close = true;
        rule.apply(false);
        QVERIFY(m_client.waitForExit(10000));
        QTRY_VERIFY(!m_system->exists(found));
        rule.apply(false);
        QCOMPARE(rule.window, WindowSystem::Window(0));
    }

    // Without a window manager, raising restacks the window over the others,
    // minimising unmaps it (as iconifying does) and restoring maps it again.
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
        QVERIFY(stackIndex(upper) < stackIndex(lower));

        WindowPlacement rule;
        rule.name_window = QStringLiteral("lower");
        rule.bring_window_to_front = true;
        rule.apply(false);
        QTRY_VERIFY(stackIndex(lower) < stackIndex(upper));

        rule.force_window_minimize = true;
        rule.apply(false);
        QTRY_VERIFY(mapState(lower).contains(QLatin1String("IsUnMapped")));
        rule.force_window_minimize = false;
        rule.force_window_maximize = true;   // SC_RESTORE: back to the normal state
        rule.apply(false);
        QTRY_VERIFY(mapState(lower).contains(QLatin1String("IsViewable")));
    }

private:
    // The window's place among the top-level windows as xwininfo lists them, top first.
    int stackIndex(WindowSystem::Window window) const
    {
        const QString tree = xtool(m_display, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        return tree.indexOf(QStringLiteral("0x%1 ").arg(window, 0, 16));
    }

    QString mapState(WindowSystem::Window window) const
    {
        const QString info = xtool(m_display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        return QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(info).captured(1);
    }

    ChildProcess m_server;
    ChildProcess m_lower;
    ChildProcess m_upper;
    ChildProcess m_client;
    QString m_display;
    std::unique_ptr<X11WindowSystem> m_system;
};

QTEST_GUILESS_MAIN(TstScreenPosX11)
#include "tst_screenpos_x11.moc"
