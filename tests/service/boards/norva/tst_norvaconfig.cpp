// The Norva window against an emulated Norva in its own process (boardemu over
// TCP to the device servers of this process): opening marks the output frame
// with intensity 15, the output page drives the board's outputs by hand and
// gives them back to the scripts, values and tags arrive live, the script
// editor runs and saves a control's script, and the window survives the board
// going away under it.
#include "service/devices/BoardWindowRig.h"

#include "service/boards/norva/DevConfig.h"
#include "service/boards/norva/DevConfigEdit.h"
#include "service/boards/norva/Driver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "service/scripting/LuaTextEditor.h"
#include "service/scripting/LuaWidgetEditor.h"

#include "ui_DevConfig.h"
#include "ui_DevConfigEdit.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace DevNorva_v2_00;

namespace {

const QString Serial = QStringLiteral("WIN-1");

QString params(const QString &tag)
{
    return QStringLiteral("parameters = { aircraft = 'Test', tag = '%1', enabled = true, delay = 0 }\n").arg(tag);
}

int writesOf(const QString &outputs)
{
    return QRegularExpression(QStringLiteral("writes=(\\d+)")).match(outputs).captured(1).toInt();
}

} // namespace

class TstNorvaConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void openingSendsIntensityOnce();
    void outputsByHandAndBackToTheScripts();
    void liveValuesAndTags();
    void scriptEditorRunsAndSaves();
    void tagSaveReachesTheBoard();
    void saveBeforeTheBlocksAreShownSaysSo();
    void closingWhileTheBoardGoes();

private:
    QString board(const QStringList &command) { return m_rig.send(command); }
    bool waitBoard(const QStringList &command, const QString &expected)
    {
        return QTest::qWaitFor([&] { return board(command).contains(expected); }, 15000);
    }
    // The board's open handle once the board is in its cycle.
    DevBoardHandle *handle() { return m_rig.handle(); }
    DevConfig *openWindow();
    QString deviceFile() const
    {
        return m_folder->devicesDir() + QStringLiteral("/NORVA v2.00_%1.json").arg(Serial);
    }

    std::unique_ptr<DevTestFolder> m_folder;
    BoardWindowRig m_rig;
};

void TstNorvaConfig::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    QVERIFY(BoardTest::writeDeviceFile(
        deviceFile(), {{QStringLiteral("norva_input_03_08"), params(QStringLiteral("Gear")) +
                                                                 QStringLiteral("function input_event_down() return 1 end")},
                       {QStringLiteral("norva_output_01_01"),
                        params(QStringLiteral("Always")) + QStringLiteral("function output_exec() return true end")}}));
    Driver::registerModel();
    QVERIFY(m_rig.start({QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("--serial"), Serial}));
    // In its cycle once the output script's lamp went out.
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 0.0")));
}

void TstNorvaConfig::cleanupTestCase()
{
    m_rig.stop();
}

void TstNorvaConfig::cleanup()
{
    BoardWindowRig::closeWindows<DevConfig>();
    QTest::qWait(50);
}

DevConfig *TstNorvaConfig::openWindow()
{
    // The row's action "configuration", as the tree sends it.
    return m_rig.openWindow<DevConfig>(1);
}

void TstNorvaConfig::openingSendsIntensityOnce()
{
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 0.0")));
    const int before = writesOf(board({QStringLiteral("outputs")}));
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QCOMPARE(ui->tabMain->currentIndex(), 0);
    QCOMPARE(ui->hsOutputIntensity->value(), 15);
    QVERIFY(waitBoard({QStringLiteral("intensity")}, QStringLiteral("intensity 15 flag 1")));
    QTest::qWait(500);
    QCOMPARE(writesOf(board({QStringLiteral("outputs")})), before + 1);
    QVERIFY(QTest::qWaitFor([&] { return ui->lbDeviceSerial->text() == Serial; }, 5000));
    QCOMPARE(window->windowTitle(), QStringLiteral("NORVA v2.00"));

    // A second open raises the same window on the asked tab.
    handle()->slotAction(0);
    QVERIFY(QTest::qWaitFor([&] { return ui->tabWidget->currentIndex() == 0; }, 5000));
    QCOMPARE(BoardWindowRig::shownWindows<DevConfig>().size(), 1);
}

void TstNorvaConfig::outputsByHandAndBackToTheScripts()
{
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    QVERIFY(!ui->cbOut08_08->isEnabled());
    ui->btnTurnOnAll->click();
    QVERIFY(ui->cbManual->isChecked());
    QVERIFY(ui->cbOut08_08->isEnabled() && ui->cbOut08_08->isChecked());
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("010fffffffffffffffff\n")));

    ui->btnTurnOffAll->click();
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("010f0000000000000000\n")));
    // The last output is bit 7 of the last bank byte.
    ui->cbOut08_08->click();
    QVERIFY(ui->cbOut08_08->isChecked());
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 7.7\n")));
    QVERIFY(board({QStringLiteral("outputs")}).contains(QStringLiteral("0000000000000080")));

    // Manual off: the next pass writes every scripted bit again.
    ui->cbManual->setChecked(false);
    QVERIFY(!ui->cbOut08_08->isEnabled());
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 0.0\n")));
}

void TstNorvaConfig::liveValuesAndTags()
{
    DevConfig *window = openWindow();
    QVERIFY(window);
    auto *ui = window->form();
    QVERIFY(QTest::qWaitFor([&] { return ui->edInp03_08->text() == QStringLiteral("Gear"); }, 5000));
    QCOMPARE(ui->edInp03_08->toolTip(), QStringLiteral("Gear"));
    QCOMPARE(ui->edOut01_01->text(), QStringLiteral("Always"));
    QVERIFY(!ui->cbInp03_08->isEnabled());
    board({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("1")});
    QVERIFY(QTest::qWaitFor([&] { return ui->cbInp03_08->isChecked(); }, 8000));
    board({QStringLiteral("encoder"), QStringLiteral("51"), QStringLiteral("-7")});
    QVERIFY(QTest::qWaitFor([&] { return ui->sbEnc13_04->value() == -7; }, 8000));
    board({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("0")});
    QVERIFY(QTest::qWaitFor([&] { return !ui->cbInp03_08->isChecked(); }, 8000));

    // A value that comes while the row still flashes is shown; the flash goes on.
    window->slotAnalog(4, 1023, 2.5);
    QGraphicsEffect *flash = ui->edAna05->graphicsEffect();
    QVERIFY(flash);
    window->slotAnalog(4, 512, -1.25);
    QCOMPARE(ui->edAna05->graphicsEffect(), flash);
    QCOMPARE(ui->pbReadAn05->value(), 512);
    QCOMPARE(ui->edWriteAn05->text(), QStringLiteral("-1.250"));
    // Rows beyond the lists are ignored: no row changes.
    const auto rows = [ui] {
        QStringList shown;
        for (QWidget *page : {ui->tabInput, ui->tabOutput}) {
            for (const QCheckBox *box : page->findChildren<QCheckBox *>())
                shown << box->objectName() + (box->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
            for (const QLineEdit *tag : page->findChildren<QLineEdit *>())
                shown << tag->objectName() + QLatin1Char('=') + tag->text();
        }
        return shown;
    };
    const QStringList before = rows();
    window->slotInput(200, true);
    window->slotInput(112, true);
    window->slotOutputTag(64, QStringLiteral("x"));
    window->slotOutput(255, true);
    QCOMPARE(rows(), before);
}

void TstNorvaConfig::scriptEditorRunsAndSaves()
{
    DevConfig *window = openWindow();
    QVERIFY(window);
    window->form()->btnInp03_08->click();
    DevConfigEdit *editor = window->configEditor();
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("NORVA v2.00 - [INPUT] Bank: 3, Port: 8"));
    auto *lua = editor->form()->luaEditor;
    auto *text = lua->findChild<QPlainTextEdit *>();
    QVERIFY(text);
    QVERIFY(QTest::qWaitFor([&] { return text->toPlainText().contains(QStringLiteral("'Gear'")); }, 5000));
    QVERIFY(editor->form()->gbRead->isVisibleTo(editor));
    // The Read box follows the edited input's level.
    board({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("1")});
    QVERIFY(QTest::qWaitFor([&] { return editor->form()->edRead->value() == 1.0; }, 8000));
    board({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("0")});
    QVERIFY(QTest::qWaitFor([&] { return editor->form()->edRead->value() == 0.0; }, 8000));

    // One editor at a time.
    window->form()->btnOut02_03->click();
    QCOMPARE(window->configEditor(), editor);

    QFile file(deviceFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    text->setPlainText(params(QStringLiteral("Wheels")) + QStringLiteral("function input_event_down() return 1 end"));
    lua->findChild<QToolButton *>(QStringLiteral("btnRun"))->click();
    QVERIFY(QTest::qWaitFor([&] { return window->form()->edInp03_08->text() == QStringLiteral("Wheels"); }, 8000));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
    file.close();

    lua->findChild<QToolButton *>(QStringLiteral("btnSave"))->click();
    // The file keeps each script as hex.
    QVERIFY(QTest::qWaitFor([&] {
        QFile f(deviceFile());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray("'Wheels'").toHex());
    }, 8000));

    editor->close();
    QVERIFY(QTest::qWaitFor([&] { return !window->configEditor(); }, 5000));
    window->form()->btnOut02_03->click();
    QVERIFY(window->configEditor());
    QCOMPARE(window->configEditor()->windowTitle(), QStringLiteral("NORVA v2.00 - [OUTPUT] Bank: 2, Port: 3"));
    QVERIFY(!window->configEditor()->form()->gbRead->isVisibleTo(window->configEditor()));
}

void TstNorvaConfig::tagSaveReachesTheBoard()
{
    DevConfig *window = openWindow();
    QVERIFY(window);
    // The pages show the board's blocks once their reads came back.
    QVERIFY(QTest::qWaitFor([&] { return window->form()->lbDeviceSerial->text() == Serial; }, 5000));
    auto *tag = window->form()->widgetTagUser->findChild<QLineEdit *>();
    QVERIFY(tag);
    QVERIFY(BoardWindowRig::settle(handle()));
    QStringList shown;
    MessageBox::setResponder([&](QMessageBox::Icon, const QString &, const QString &text, QMessageBox::StandardButtons) {
        shown << text;
        return QMessageBox::Ok;
    });
    tag->setText(QStringLiteral("Overhead"));
    window->form()->widgetTagUser->findChild<QPushButton *>(QStringLiteral("btnUserSave"))->click();
    MessageBox::setResponder({});
    QCOMPARE(shown, QStringList{QStringLiteral("Changes have already been accepted.")});
    QVERIFY(waitBoard({QStringLiteral("info")}, QStringLiteral("tag 'Overhead'")));
}

void TstNorvaConfig::saveBeforeTheBlocksAreShownSaysSo()
{
    DevBoardHandle *h = handle();
    QVERIFY(h);
    // The board's thread is held while the window binds: its pages have not
    // got the board's blocks when Save is pressed.
    QSemaphore held, release;
    h->post([&](DevDriver &) {
        held.release();
        release.acquire();
    });
    QVERIFY(held.tryAcquire(1, 10000));
    auto letGo = qScopeGuard([&] { release.release(); });
    std::unique_ptr<DevConfig> window(new DevConfig());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setBoard(h);
    QStringList shown;
    MessageBox::setResponder([&](QMessageBox::Icon, const QString &, const QString &text, QMessageBox::StandardButtons) {
        shown << text;
        return QMessageBox::Ok;
    });
    auto *tag = window->form()->widgetTagUser->findChild<QLineEdit *>();
    QVERIFY(tag);
    tag->setText(QStringLiteral("Too early"));
    window->form()->widgetTagUser->findChild<QPushButton *>(QStringLiteral("btnUserSave"))->click();
    letGo.dismiss();
    release.release();
    MessageBox::setResponder({});
    QCOMPARE(shown, QStringList{QStringLiteral("The device's settings have not been read yet: the changes were not saved.")});
    // The board's own tag comes into the page; the early text never reached the board.
    QVERIFY(QTest::qWaitFor([&] { return tag->text() != QStringLiteral("Too early"); }, 8000));
    QVERIFY(board({QStringLiteral("info")}).contains(QStringLiteral("tag '%1'").arg(tag->text())));
}

void TstNorvaConfig::closingWhileTheBoardGoes()
{
    for (int round = 0; round < 20; ++round) {
        DevConfig *window = openWindow();
        QVERIFY2(window, qPrintable(QStringLiteral("round %1").arg(round)));
        QPointer<DevConfig> guard(window);
        if (round % 2)
            window->form()->btnAna01->click();   // with an editor open too
        const int connections = m_rig.board.connections();
        board({QStringLiteral("drop")});
        if (round % 3 == 0)
            QTest::qWait(round * 10);
        if (guard)
            guard->close();
        QVERIFY(QTest::qWaitFor([&] { return !guard; }, 5000));
        // The board comes back (under load a session may also end by a timeout:
        // more than one new connection is fine); the next round opens a new window on it.
        QVERIFY2(QTest::qWaitFor([&] { return m_rig.board.connections() > connections; }, 15000),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(board({QStringLiteral("info")}))));
    }
}

QTEST_MAIN(TstNorvaConfig)
#include "tst_norvaconfig.moc"
