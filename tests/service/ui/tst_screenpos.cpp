// Window-placement rules on the recording window system: which window a rule
// finds, what it does once per window and on every tick, the rule store with
// its "heigth" spelling, and a store that cannot be read kept as it is.
#include "support/FileSizeLimit.h"

#include "common/JsonStore.h"
#include "common/Logger.h"
#include "platform/RecordingWindowSystem.h"
#include "service/core/TreeNode.h"
#include "service/ui/ScreenPos.h"
#include "service/ui/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString storeFile = QStringLiteral("../data/services/configurations/ScreenPos/ScreenPos.json");

WindowPlacement rule(const QString &cls, const QString &title)
{
    WindowPlacement r;
    r.name = QStringLiteral("r");
    r.name_class = cls;
    r.name_window = title;
    return r;
}

WindowPlacement rule(const QString &cls, const QString &title, const QRect &wanted)
{
    WindowPlacement r = rule(cls, title);
    r.pos_left = wanted.left();
    r.pos_top = wanted.top();
    r.pos_width = wanted.width();
    r.pos_heigth = wanted.height();
    return r;
}

QString ruleText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TstScreenPos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
        QVERIFY(QDir::setCurrent(m_dir.filePath(QStringLiteral("bin"))));
        Logger::instance()->fileName = m_dir.filePath(QStringLiteral("service.log"));
        Logger::instance()->level = Logger::All;
        connect(Logger::instance(), &Logger::signalOnLogAppend, this, [this](const QString &line) { m_log << line; },
                Qt::DirectConnection);
    }

    void init()
    {
        m_system = std::make_unique<RecordingWindowSystem>();
        WindowSystem::setInstance(m_system.get());
        QFile::remove(storeFile);
        m_log.clear();
    }

    void cleanup()
    {
        WindowSystem::setInstance(nullptr);
    }

    // Which window a rule finds: class and title both needed when both are given.
    void findsByClassAndTitle_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("found"); // 0 none, 1 "Sim"/"Flight", 2 "Sim"/"Map", 3 "Other"/"Flight"
        QTest::addColumn<bool>("searched");
        QTest::newRow("class alone") << "Sim" << "" << 1 << true;
        QTest::newRow("title alone") << "" << "Map" << 2 << true;
        QTest::newRow("both") << "Sim" << "Map" << 2 << true;
        QTest::newRow("both, case aside") << "sim" << "MAP" << 2 << true;
        QTest::newRow("class matches, title not") << "Other" << "Map" << 0 << true;
        QTest::newRow("title matches, class not") << "Nothing" << "Flight" << 0 << true;
        QTest::newRow("neither given") << "" << "" << 0 << false;
    }

    void findsByClassAndTitle()
    {
        QFETCH(QString, cls);
        QFETCH(QString, title);
        QFETCH(int, found);
        QFETCH(bool, searched);
        const WindowSystem::Window windows[] = {0, m_system->open(QStringLiteral("Sim"), QStringLiteral("Flight")),
                                                m_system->open(QStringLiteral("Sim"), QStringLiteral("Map")),
                                                m_system->open(QStringLiteral("Other"), QStringLiteral("Flight"))};
        WindowPlacement r = rule(cls, title);
        r.pos_left = 5;
        r.apply(false);
        QCOMPARE(r.window, windows[found]);
        const QStringList calls = m_system->takeCalls();
        QCOMPARE(!calls.isEmpty() && calls.first().startsWith(QLatin1String("find ")), searched);
        if (!searched)
            QVERIFY(calls.isEmpty());   // a rule naming no window does nothing at all
    }

    // Once per found window: border, front, click. A closed window is forgotten
    // at the next tick; the next search finds a new one, which gets them again.
    void closedWindowIsForgottenAndTheNewOneGetsTheOnceActions()
    {
        const WindowSystem::Window first = m_system->open(QStringLiteral("Sim"), QStringLiteral("Flight"));
        WindowPlacement r = rule(QStringLiteral("Sim"), QString(), QRect(10, 20, 101, 50));
        r.remove_border = r.bring_window_to_front = r.force_mouse_click = true;
        m_system->setCursor(QPoint(700, 500));
        m_system->takeCalls();

        const auto once = [](WindowSystem::Window w) {
            return QStringLiteral("move %1 10,20 101x50|style %1 0x%2|front %1|cursor 60,45|click 60,45|cursor 700,500")
                .arg(w)
                .arg(quint32(0x00CC0000 & 0xDE33FFFF), 8, 16, QLatin1Char('0'));
        };
        r.apply(false);
        QCOMPARE(m_system->takeCalls().mid(1).join(QLatin1Char('|')), once(first));
        QCOMPARE(m_system->window(first)->style & 0x00CC0000, 0u);
        QCOMPARE(m_system->cursor(), QPoint(700, 500));
        r.apply(false);
        r.apply(false);
        QVERIFY(m_system->takeCalls().isEmpty());   // in place, once-actions done: nothing more

        m_system->destroy(first);
        r.apply(false);
        QCOMPARE(r.window, WindowSystem::Window(0));
        QVERIFY(m_system->takeCalls().isEmpty());
        r.apply(false);   // nothing open: searched for, not found
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("find Sim|")}));

        const WindowSystem::Window second = m_system->open(QStringLiteral("Sim"), QStringLiteral("Other title"));
        r.apply(false);
        QCOMPARE(r.window, second);
        QCOMPARE(m_system->takeCalls().mid(1).join(QLatin1Char('|')), once(second));
    }

    // A window found while its program still makes it is clicked once it is
    // shown, not before: a click then would land on whatever is beneath.
    void clickWaitsForTheWindowToBeShown()
    {
        const WindowSystem::Window w = m_system->open(QStringLiteral("Sim"), QString(), QRect(10, 20, 100, 50));
        m_system->window(w)->shown = false;
        WindowPlacement r = rule(QStringLiteral("Sim"), QString(), QRect(10, 20, 100, 50));
        r.force_mouse_click = true;
        m_system->setCursor(QPoint(700, 500));
        m_system->takeCalls();
        r.apply(false);
        r.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("find Sim|")}));
        m_system->window(w)->shown = true;
        r.apply(false);
        QCOMPARE(m_system->takeCalls().join(QLatin1Char('|')), QStringLiteral("cursor 60,45|click 60,45|cursor 700,500"));
        r.apply(false);
        QVERIFY(m_system->takeCalls().isEmpty());
    }

    void windowInPlaceIsNotMovedAndAMovedOneIsPutBack()
    {
        const WindowSystem::Window w = m_system->open(QStringLiteral("Sim"), QString(), QRect(10, 20, 300, 200));
        WindowPlacement r = rule(QStringLiteral("Sim"), QString(), QRect(10, 20, 300, 200));
        r.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("find Sim|")}));
        m_system->window(w)->rect = QRect(15, 20, 300, 200);   // the user moves it
        r.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("move %1 10,20 300x200").arg(w)}));
        m_system->window(w)->rect = QRect(10, 20, 300, 201);   // or sizes it
        r.apply(false);
        QCOMPARE(m_system->takeCalls().size(), 1);

        // A rule with all four 0 never moves its window.
        WindowPlacement still = rule(QStringLiteral("Sim"), QString());
        still.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("find Sim|")}));
    }

    // A window that cannot take the wanted size is asked until it stops
    // moving, then no more until the rule or the window changes; the click
    // waits for that, and lands in the middle of the wanted rectangle.
    void refusedMoveIsNotAskedAgain()
    {
        const WindowSystem::Window w = m_system->open(QStringLiteral("Sim"), QString(), QRect(0, 0, 200, 100));
        m_system->window(w)->minimum = QSize(150, 80);
        WindowPlacement r = rule(QStringLiteral("Sim"), QString(), QRect(5, 5, 50, 40));
        r.force_mouse_click = true;
        m_system->setCursor(QPoint(700, 500));
        m_system->takeCalls();
        const QString move = QStringLiteral("move %1 5,5 50x40").arg(w);
        r.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("find Sim|"), move}));
        QCOMPARE(m_system->window(w)->rect, QRect(5, 5, 150, 80));
        r.apply(false);   // it moved, though not to the wanted size: asked once more
        QCOMPARE(m_system->takeCalls(), QStringList({move}));
        r.apply(false);   // it did not move: left alone, and clicked
        QCOMPARE(m_system->takeCalls().join(QLatin1Char('|')),
                 QStringLiteral("cursor 30,25|click 30,25|cursor 700,500"));
        for (int tick = 0; tick < 3; ++tick) {
            r.apply(false);
            QVERIFY(m_system->takeCalls().isEmpty());
        }

        m_system->window(w)->rect = QRect(60, 60, 150, 80);   // the user moves it
        r.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({move}));
        r.apply(false);
        r.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({move}));
        r.pos_width = 51;   // the rule changes
        r.apply(false);
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("move %1 5,5 51x40").arg(w)}));
        r.apply(true);    // a new search: asked again
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("find Sim|"), QStringLiteral("move %1 5,5 51x40").arg(w)}));
    }

    // Close, minimise and restore are asked on every tick, in this order, for as
    // long as the window exists; bring-to-front skips the active window.
    void repeatedRequests()
    {
        const WindowSystem::Window w = m_system->open(QStringLiteral("Sim"), QString());
        m_system->window(w)->refusesClose = true;
        m_system->active = w;
        WindowPlacement r = rule(QStringLiteral("Sim"), QString());
        r.bring_window_to_front = r.force_window_close = r.force_window_minimize = r.force_window_maximize = true;
        r.apply(false);
        const QString each = QStringLiteral("close %1|minimize %1|restore %1").arg(w);
        QCOMPARE(m_system->takeCalls().mid(1).join(QLatin1Char('|')), each);
        for (int tick = 0; tick < 3; ++tick) {
            r.apply(false);
            QCOMPARE(m_system->takeCalls().join(QLatin1Char('|')), each);
        }
        m_system->window(w)->refusesClose = false;
        r.apply(false);   // this close is taken: the window is gone
        m_system->takeCalls();
        r.apply(false);
        QCOMPARE(r.window, WindowSystem::Window(0));
    }

    // The component: its row, life lines, the tick over the rules in name
    // order, and the counters (a disabled rule not counted nor applied).
    void ticksCountEnabledRules()
    {
        TreeNode base(nullptr);
        auto screenPos = std::make_unique<ScreenPos>(QStringLiteral("Velmora/Services"), &base);
        QCOMPARE(ScreenPos::instance(), screenPos.get());
        QCOMPARE(screenPos->path(), QStringLiteral("Velmora/Services/ScreenPos"));
        QVERIFY(QDir(QStringLiteral("../data/services/configurations/ScreenPos")).exists());
        TreeNode *node = screenPos->node();
        QCOMPARE(node->base(), &base);
        QVERIFY(node->configFlag && node->editFlag && node->infoFlag && !node->lockFlag);
        QMap<int, QString> columns;
        connect(node, &TreeNode::signalTreeUpdate, this,
                [&columns](TreeNode *, TreeColumn column, const QString &text) { columns[column] = text; });

        screenPos->start();
        screenPos->slotTimeout();   // no rules: the counters stay as they are
        QVERIFY(!columns.contains(TreeColumnRxTx));

        const WindowSystem::Window w = m_system->open(QStringLiteral("Sim"), QString());
        auto add = [&](const char *name, bool enabled) {
            auto *r = new WindowPlacement(rule(QStringLiteral("Sim"), QString()));
            r->name = QLatin1String(name);
            r->enabled = enabled;
            r->force_window_minimize = true;
            screenPos->rules().insert(r->name, r);
            return r;
        };
        add("b", true);
        WindowPlacement *off = add("a", false);
        off->window = w;   // a disabled rule keeps its window link until applied with forget
        add("c", true);
        m_system->takeCalls();
        screenPos->slotTimeout();
        QCOMPARE(m_system->takeCalls(), QStringList({QStringLiteral("find Sim|"), QStringLiteral("minimize %1").arg(w),
                                                     QStringLiteral("find Sim|"), QStringLiteral("minimize %1").arg(w)}));
        QCOMPARE(columns.value(TreeColumnRxTx), QStringLiteral("2"));
        QCOMPARE(columns.value(TreeColumnIO), QStringLiteral("1"));
        QCOMPARE(off->window, w);
        screenPos->slotTimeout();
        QCOMPARE(columns.value(TreeColumnIO), QStringLiteral("2"));
        off->apply(true);
        QCOMPARE(off->window, WindowSystem::Window(0));

        screenPos->stop();
        screenPos.reset();
        QVERIFY(!ScreenPos::instance());
        QCOMPARE(m_log.filter(QStringLiteral("Velmora/Services/ScreenPos, ")).size(), 4);
        const QStringList expected = {QStringLiteral("create."), QStringLiteral("start."), QStringLiteral("stop."),
                                      QStringLiteral("destroy.")};
        const QStringList lines = m_log.filter(QStringLiteral("Velmora/Services/ScreenPos, "));
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(lines.at(i).endsWith(QStringLiteral("Velmora/Services/ScreenPos, ") + expected.at(i)),
                     qPrintable(lines.at(i)));
    }

    // The store: rules loaded by their "name" member and applied at once;
    // entries that do not check or are not objects dropped at the next save;
    // an entry under another key kept beside the one written under the name.
    void storeRoundTrip()
    {
        const WindowSystem::Window w = m_system->open(QStringLiteral("Sim"), QStringLiteral("Flight"), QRect(0, 0, 5, 5));
        QJsonObject full = rule(QStringLiteral("Sim"), QString()).toJson();
        full[QStringLiteral("name")] = QStringLiteral("cockpit");
        full[QStringLiteral("pos_left")] = 1920;
        full[QStringLiteral("pos_top")] = 0;
        full[QStringLiteral("pos_width")] = 1280;
        full[QStringLiteral("pos_heigth")] = 1024;
        full[QStringLiteral("remove_border")] = true;
        JsonStore store;
        store.fileName = storeFile;
        store.setValue(QStringLiteral("old key"), ruleText(full));
        store.setValue(QStringLiteral("partial"), QStringLiteral("{\"name\": \"partial\", \"name_window\": \"Map\"}"));
        store.setValue(QStringLiteral("array"), QStringLiteral("[1, 2]"));
        store.setValue(QStringLiteral("empty"), QStringLiteral("{}"));
        store.setValue(QStringLiteral("text"), QStringLiteral("not json"));
        QVERIFY(store.save());
        // An entry changed outside the program fails its signature.
        store.setValue(QStringLiteral("tampered"), ruleText(full));
        QVERIFY(store.save());
        QJsonObject root = QJsonDocument::fromJson(fileBytes(storeFile)).object();
        QJsonObject entry = root.value(QStringLiteral("tampered")).toObject();
        entry[QStringLiteral("signature")] = QStringLiteral("0123456789abcdef0123456789abcdef");
        root[QStringLiteral("tampered")] = entry;
        QVERIFY(writeFile(storeFile, QJsonDocument(root).toJson()));

        TreeNode base(nullptr);
        ScreenPos screenPos(QStringLiteral("Velmora/Services"), &base);
        m_system->takeCalls();
        QVERIFY(screenPos.load());
        QCOMPARE(screenPos.rules().keys(), QStringList({QStringLiteral("cockpit"), QStringLiteral("partial")}));
        const WindowPlacement *cockpit = screenPos.rules().value(QStringLiteral("cockpit"));
        QCOMPARE(cockpit->pos_heigth, 1024);
        QVERIFY(cockpit->enabled);
        // Applied at load: the window is arranged before the first tick.
        QCOMPARE(m_system->window(w)->rect, QRect(1920, 0, 1280, 1024));
        const WindowPlacement *partial = screenPos.rules().value(QStringLiteral("partial"));
        QVERIFY(!partial->enabled);   // a missing "enabled" reads as false
        QCOMPARE(partial->name_class, QString());
        QCOMPARE(partial->pos_left, 0);

        QVERIFY(screenPos.save());
        JsonStore saved;
        saved.fileName = storeFile;
        QVERIFY(saved.load());
        QCOMPARE(saved.keys(), QStringList({QStringLiteral("cockpit"), QStringLiteral("old key"),
                                             QStringLiteral("partial")}));
        const QJsonObject written = QJsonDocument::fromJson(saved.getValue(QStringLiteral("cockpit")).toUtf8()).object();
        QCOMPARE(written.keys().size(), 14);
        QCOMPARE(written.value(QStringLiteral("pos_heigth")).toInt(), 1024);
        QVERIFY(!written.contains(QStringLiteral("pos_height")));
        QVERIFY(saved.getValue(QStringLiteral("cockpit")).contains(QLatin1Char('\n')));   // indented

        QVERIFY(screenPos.removeRule(QStringLiteral("partial")));
        QCOMPARE(screenPos.rules().keys(), QStringList({QStringLiteral("cockpit")}));
        QVERIFY(saved.load());
        QVERIFY(!saved.keys().contains(QStringLiteral("partial")));
    }

    // A store that does not parse is kept as it is: no rules, and the file is
    // untouched by the component; a later save moves it aside whole first.
    void corruptStoreIsKept()
    {
        const QByteArray corrupt("{\"cockpit\": {\"value\": \"truncated");
        QVERIFY(writeFile(storeFile, corrupt));
        TreeNode base(nullptr);
        {
            ScreenPos screenPos(QStringLiteral("Velmora/Services"), &base);
            screenPos.start();
            QVERIFY(screenPos.rules().isEmpty());
            screenPos.slotTimeout();
            QVERIFY(!screenPos.removeRule(QStringLiteral("cockpit")));
            screenPos.stop();
        }
        QCOMPARE(fileBytes(storeFile), corrupt);
        QVERIFY(!m_log.filter(QStringLiteral("rules not loaded")).isEmpty());

        ScreenPos screenPos(QStringLiteral("Velmora/Services"), &base);
        QVERIFY(!screenPos.load());
        auto *r = new WindowPlacement(rule(QStringLiteral("Sim"), QString()));
        screenPos.rules().insert(r->name, r);
        QVERIFY(screenPos.save());
        QCOMPARE(fileBytes(storeFile + QStringLiteral(".bad")), corrupt);
        QFile::remove(storeFile + QStringLiteral(".bad"));
    }

    // A save that fails half way (a full disk) reports it and keeps the old store.
    void failedSaveKeepsTheOldStore()
    {
        TreeNode base(nullptr);
        ScreenPos screenPos(QStringLiteral("Velmora/Services"), &base);
        auto *r = new WindowPlacement(rule(QStringLiteral("Sim"), QString()));
        screenPos.rules().insert(r->name, r);
        QVERIFY(screenPos.save());
        const QByteArray old = fileBytes(storeFile);
        r->name_window = QStringLiteral("changed");
        {
            FileSizeLimit limit(64);
            QVERIFY(!screenPos.save());
        }
        QCOMPARE(fileBytes(storeFile), old);
    }

    void unreadableStoreIsKept()
    {
        // A folder where the file should be: it cannot be read, nor replaced.
        QVERIFY(QDir().mkpath(storeFile));
        QVERIFY(writeFile(storeFile + QStringLiteral("/inside"), "kept"));
        TreeNode base(nullptr);
        ScreenPos screenPos(QStringLiteral("Velmora/Services"), &base);
        QVERIFY(!screenPos.load());
        QVERIFY(!screenPos.save());
        QCOMPARE(fileBytes(storeFile + QStringLiteral("/inside")), QByteArray("kept"));
        QVERIFY(QDir(storeFile).removeRecursively());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingWindowSystem> m_system;
    QStringList m_log;
};

QTEST_GUILESS_MAIN(TstScreenPos)
#include "tst_screenpos.moc"
