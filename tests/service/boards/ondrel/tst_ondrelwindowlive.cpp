// The Ondrel configuration window opened from the board's tree row, with the
// driver behind the real TCP device server and the emulated board on its own
// thread: live values, manual outputs, a script edited and saved, and the
// window and the board going away in either order.
#include "support/BoardTestSupport.h"

#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/OndrelModel.h"
#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/DevConfig.h"
#include "service/boards/ondrel/DevConfigEdit.h"
#include "service/boards/ondrel/Driver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "service/devices/TreeRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace DevOndrel_v1_00;

namespace {

QString params(const char *tag)
{
    return QStringLiteral("parameters = { aircraft = 'Test', tag = '%1', enabled = true, delay = 0 }\n")
        .arg(QLatin1String(tag));
}

// Returns the first visible DevConfig among the top-level widgets, or null when there is none.
// Cleanup and the close-order test treat null as meaning that no window is left.
DevConfig *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *config = qobject_cast<DevConfig *>(w); config && config->isVisible())
            return config;
    return nullptr;
}

} // namespace

class TstOndrelWindowLive : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole test case: the folder and the model registration are shared by every
    // test, and the registration happens before any Devices is built.
    void initTestCase()
    {
        m_folder = std::make_unique<DevTestFolder>();
        Driver::registerModel();
    }

    void init()
    {
        // Each test starts with an empty devices folder, so device files written by earlier tests
        // are not there.
        QDir(m_folder->devicesDir()).removeRecursively();
        QDir().mkpath(m_folder->devicesDir());
        m_tree = std::make_unique<TreeRecorder>();
        m_root = std::make_unique<TreeNode>(nullptr);
        Config *config = Config::instance();
        // Port 0 leaves the choice of a free port to the system; startBoard reads the actual TCP
        // port back through listenPort.
        config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
        config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
        config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
        config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
        config->setInt(QStringLiteral("packTest.flags.enable"), 0);
        // Devices is built on m_root, so m_root has to outlive it; cleanup resets it only after
        // m_devices.
        m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
        m_devices->start();
    }

    // The board goes first and then the devices. processEvents delivers what their teardown
    // queued, and QTRY waits until every DevConfig window has closed before the tree objects are
    // freed.
    void cleanup()
    {
        m_board.reset();
        m_devices.reset();
        QCoreApplication::processEvents();
        QTRY_VERIFY(!openWindow());
        m_root.reset();
        m_tree.reset();
    }

    void liveValuesAndManualOutputs()
    {
        QVERIFY(startBoard("L-1", {{"ondrel_input_01_01", params("gear") + "function input_event_down() return 1 end"}}));
        QPointer<DevConfig> w = open(1);
        QVERIFY(w);
        auto *tag = w->findChild<QLineEdit *>("edInp01_01");
        QTRY_COMPARE(tag->text(), QStringLiteral("gear"));
        // Waits for any flash from the first load to end, so the effect checked after the press
        // can only come from the press.
        QTRY_VERIFY_WITH_TIMEOUT(!tag->graphicsEffect(), 5000);
        // An input pressed on the board: its box is checked and its row flashes.
        model()->setInput(0, 0, true);
        QTRY_VERIFY(w->findChild<QCheckBox *>("cbInp01_01")->isChecked());
        QVERIFY(tag->graphicsEffect());
        // Manual mode: a click reaches the board's output frame (bank 0, port 2).
        w->findChild<QCheckBox *>("cbManual")->setChecked(true);
        auto *out = w->findChild<QCheckBox *>("cbOut01_03");
        // Checked first because QAbstractButton::click does nothing on a disabled button, and the
        // test would then fail at the model with no clear cause.
        QVERIFY(out->isEnabled());
        out->click();
        QTRY_VERIFY(model()->output(0, 2));
        // The second click unchecks the box, which must clear the same output on the board.
        out->click();
        QTRY_VERIFY(!model()->output(0, 2));
    }

    void scriptSavedIsWhatTheBoardRuns()
    {
        QVERIFY(startBoard("L-2", {}));
        QPointer<DevConfig> w = open(1);
        QVERIFY(w);
        // The analog row's button opens the script editor, which configEditor then returns.
        w->findChild<QToolButton *>("btnAna01")->click();
        QPointer<DevConfigEdit> editor = w->configEditor();
        QVERIFY(editor);
        const QString script = params("throttle") + "function analog_exec(v) return v / 2 end\n";
        editor->findChild<QPlainTextEdit *>("textEditor")->setPlainText(script);
        editor->findChild<QToolButton *>("btnSave")->click();
        QTRY_COMPARE(w->findChild<QLineEdit *>("edAna01")->text(), QStringLiteral("throttle"));
        model()->setAnalog(0, 600);
        // The saved analog_exec halves the reading: 600 from the board gives 300 in both the
        // window's and the editor's write boxes.
        QTRY_COMPARE(w->findChild<QProgressBar *>("pbReadAn01")->value(), 600);
        QTRY_COMPARE(w->findChild<QDoubleSpinBox *>("edWriteAn01")->value(), 300.0);
        QTRY_COMPARE(editor->findChild<QDoubleSpinBox *>("edWrite")->value(), 300.0);
        // The device file holds it.
        Eval stored;
        // The file name follows the same pattern that startBoard used when it wrote the file.
        stored.setConfigPath(QDir(m_folder->devicesDir()).filePath(QStringLiteral("Ondrel v1.00_L-2.json")));
        // Retried until the file both loads and holds, under the analog 0 key, exactly the text
        // that was saved.
        QTRY_VERIFY(stored.loadConfig() && stored.scriptText(ControlScripts::key(KindAnalog, 0)) == script);
    }

    void windowAndBoardGoInEitherOrder()
    {
        // Over 20 rounds, round % 3 cycles through the actions 0, 1 and 2. Odd rounds open the
        // encoder editor and close the window before the board goes; even rounds drop the board
        // while the window is still open. Either way, the window object must be destroyed.
        for (int round = 0; round < 20; ++round) {
            QVERIFY(startBoard(QStringLiteral("C-%1").arg(round), {}));
            QPointer<DevConfig> w = open(round % 3);
            QVERIFY2(w, qPrintable(QString::number(round)));
            if (round % 2) {
                w->findChild<QToolButton *>("btnEnc01")->click();
                w->close();
            }
            m_board.reset();
            QTRY_VERIFY(!w);
            QTRY_VERIFY(!openWindow());
        }
    }

private:
    bool startBoard(const QString &serial, const QList<QPair<QString, QString>> &scripts)
    {
        // The device file is written before the board exists, so the scripts are on disk when the
        // board connects; a failed write fails the test.
        if (!BoardTest::writeDeviceFile(m_folder->devicesDir() + QStringLiteral("/Ondrel v1.00_%1.json").arg(serial),
                                        scripts))
            return false;
        EmulatedBoard::Options options;
        options.model = 5;
        // This is the port the server actually bound, which is not fixed because the bind port was
        // set to 0.
        options.port = m_devices->tcpServer()->listenPort();
        options.serial = serial;
        options.resources = OndrelModel::defaultResources();
        m_board = std::make_unique<EmulatedBoard>(options);
        m_board->start();
        // The first read of the cycle.
        return BoardTest::waitCommand(m_board->engine(), 29, 0, 10000);
    }

    // The cast takes the engine's model to be an OndrelModel, and it is valid only while m_board
    // is set.
    OndrelModel *model() { return static_cast<OndrelModel *>(m_board->engine()->model()); }

    // The Edit, Config or Info action of the board's row; the window it opens.
    DevConfig *open(quint8 action)
    {
        // A single 10 s deadline covers both waits: first for the board's row under the TCP
        // server's node, where the last child is taken as the newest, then for its window. Null is
        // returned if either wait runs out.
        QDeadlineTimer deadline(10000);
        TreeNode *row = nullptr;
        while (!row && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            const QList<TreeNode *> rows = m_tree->children(m_devices->tcpServer()->node());
            row = rows.isEmpty() ? nullptr : rows.last();
        }
        if (!row)
            return nullptr;
        emit row->signalAction(action);
        while (!openWindow() && !deadline.hasExpired())
            QTest::qWait(10);
        return openWindow();
    }

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<TreeRecorder> m_tree;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<EmulatedBoard> m_board;
};

QTEST_MAIN(TstOndrelWindowLive)
#include "tst_ondrelwindowlive.moc"
