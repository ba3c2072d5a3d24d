// The Ondrel configuration window and its control script editor, in one
// process: a driver and evaluator on the test's thread behind its board handle,
// whose jobs run at the next turn of the event loop, as the board's thread
// would run them at its next poll step.

#include "platform/MessageBox.h"
#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/DevConfig.h"
#include "service/boards/ondrel/DevConfigEdit.h"
#include "service/boards/ondrel/Driver.h"
#include "service/scripting/LuaWidgetEditor.h"
#include "service/ui/WidgetEthLocal.h"
#include "service/ui/WidgetTagUser.h"
#include "service/boards/ondrel/OndrelTestBoard.h"
#include "service/boards/pages/ShownNotices.h"
#include "support/FormCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

using namespace DevOndrel_v1_00;

namespace {

// Reads a template from the directory that VE_ONDREL_TEMPLATES names at build time. A missing or
// unreadable file gives an empty string, which editorTitlesAndBoxes treats as a failure.
QString templateFile(const QString &name)
{
    QFile file(QStringLiteral(VE_ONDREL_TEMPLATES "/%1.lua").arg(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

using Board = TestBoard;

// Collects the tab texts in order, so a whole tab bar is checked with one QCOMPARE.
QStringList tabCaptions(QTabWidget *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

// Searches all descendants by class and name, returning null when nothing matches.
template <typename T> T *child(QWidget *w, const QString &name)
{
    return w->findChild<T *>(name);
}

// The full resource list, shared by every test that needs all nine pages and both settings pages.
const TestBoard::Resources Everything = TestBoard::everything();

} // namespace

// Each test function builds its own TestBoard, and with it its own driver, evaluator and job
// timer, so no board outlives a test.
class TstOndrelConfig : public QObject
{
    Q_OBJECT

private slots:
    // Around each test function, every message box is answered Yes unless the test installs its
    // own responder. cleanup clears the responder so that a handler capturing a test's locals (as
    // identityAndSettings does) cannot outlive that test.
    void init() { MessageBox::setResponder([](auto...) { return QMessageBox::Yes; }); }
    void cleanup() { MessageBox::setResponder({}); }

    // A window with no board at all, checking the form plus what the constructor itself changes.
    void formAfterConstruction()
    {
        DevConfig w;
        const QList<FormObject> table = {
            {"gridLayout_33", "QGridLayout", "DevOndrel_v1_00_DevConfig"},
            {"horizontalLayout", "QHBoxLayout", "gridLayout_33", 0, 0},
            {"lbDeviceUUID", "QLabel", "horizontalLayout"},
            {"line_2", "QFrame", "horizontalLayout"},
            {"tabWidget", "QTabWidget", "gridLayout_33", 1, 0},
            {"tabDevConfig", "QWidget", "tabWidget"},
            {"widgetEthLocal", "WidgetEthLocal", "verticalLayout"},
            {"widgetEthRemote", "WidgetEthRemote", "verticalLayout"},
            {"widgetTagUser", "WidgetTagUser", "verticalLayout_2"},
            {"tabMain", "QTabWidget", "gridLayout_4", 0, 0},
            {"frame", "QFrame", "gridLayout_12", 0, 0},
            {"luaEvent", "LuaWidgetEditor", "gridLayout_13", 0, 0},
            {"scrollArea", "QScrollArea", "gridLayout_2", 1, 0},
            {"cbManual", "QCheckBox", "gridLayout_02", 0, 0},
            {"scrollArea_4", "QScrollArea", "gridLayout_02", 1, 0},
            {"scrollArea_8", "QScrollArea", "gridLayout_16", 0, 0},
            {"gridHallRotary", "QGridLayout", "gridLayout_15", 0, 0},
            {"lbHallRotaryTitleRead_2", "QLabel", "gridHallRotary", 0, 1},
            {"lineHallRotary5", "QFrame", "gridHallRotary", 1, 5},
            {"lbAnTitleVarName", "QLabel", "gridAnalog", 0, 3},
            {"lbPwmPca9685ServoName", "QLabel", "gridPca9685", 0, 2},
            {"line_8", "QFrame", "gridStepperMotor", 1, 3},
        };
        // Analog rows exist only for a board's reported resources, so lbAn01 is absent here.
        const QStringList diff = FormCheck::check(&w, table, {"lbAn01", "tabMain_2"});
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join('\n')));
        // The texts before the board is known; "2. Edit" shown, its tabs taken away.
        QCOMPARE(w.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(child<QLabel>(&w, "lbDeviceSerial")->text(), QStringLiteral("lbDeviceSerial"));
        auto *tabs = child<QTabWidget>(&w, "tabWidget");
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("2. Edit"));
        QCOMPARE(tabCaptions(tabs), QStringList({"1. DevConfig", "2. Edit", "3. Info", "4. Events"}));
        QCOMPARE(tabs->tabPosition(), QTabWidget::South);
        // tabMain has no tabs, yet its page widgets such as tabHallRotary still exist. Pages are
        // taken off the tab bar, not deleted, so they can be added back for a board's kinds.
        QCOMPARE(child<QTabWidget>(&w, "tabMain")->count(), 0);
        QVERIFY(child<QWidget>(&w, "tabHallRotary"));
        QVERIFY(!child<QCheckBox>(&w, "cbManual")->isChecked());
        QCOMPARE(child<QGridLayout>(&w, "gridInput")->spacing(), 2);
        // Only the input page's sheet uses the checkbox image; the encoder page's does not.
        QVERIFY(child<QWidget>(&w, "tabInput")->styleSheet().contains("checkbox_on.png"));
        QVERIFY(!child<QWidget>(&w, "tabEncoder")->styleSheet().contains("checkbox_on.png"));
        // setCurrentTab selects an outer page by index. 4 is past the last of the four pages and
        // leaves page 3 current.
        w.setCurrentTab(3);
        QCOMPARE(tabs->currentIndex(), 3);
        w.setCurrentTab(4);
        QCOMPARE(tabs->currentIndex(), 3);
        // Closing the window deletes it, which is why the tests hold windows in QPointer and wait
        // for them to turn null.
        QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    }

    // Each resource pair is (kind, count), with kinds 4 to 12 being control kinds 1 to 9. The
    // expected tabs always follow kind order, whatever order the list is in.
    void pagesOfTheReportedKinds_data()
    {
        QTest::addColumn<TestBoard::Resources>("resources");
        QTest::addColumn<QStringList>("tabs");
        // Kind 7 is control kind 4, Output, so only the Output page appears.
        QTest::newRow("outputs only") << TestBoard::Resources{{7, 1}} << QStringList{"Output"};
        QTest::newRow("every kind, listed backwards")
            << TestBoard::Resources{{12, 1}, {11, 1}, {10, 1}, {9, 1}, {8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 1}}
            << QStringList{"Analog", "Input", "Encoder", "Output", "Stepper Motor", "Servo Motor", "Compass",
                           "Hall Rotary", "PCA9685"};
        // An empty list makes no pages, and tabMain then reports index -1.
        QTest::newRow("nothing yet") << TestBoard::Resources{} << QStringList{};
        // Counts beyond the frames are cut to what the frames hold.
        QTest::newRow("too many") << TestBoard::Resources{{4, 200}, {10, 9}} << QStringList{"Analog", "Compass"};
    }

    void pagesOfTheReportedKinds()
    {
        QFETCH(TestBoard::Resources, resources);
        QFETCH(QStringList, tabs);
        Board board(resources);
        QPointer<DevConfig> w = board.open();
        auto *tabMain = child<QTabWidget>(w, "tabMain");
        QCOMPARE(tabCaptions(tabMain), tabs);
        // With no tabs, QTabWidget's currentIndex is -1; otherwise the first reported kind is
        // selected.
        QCOMPARE(tabMain->currentIndex(), tabs.isEmpty() ? -1 : 0);
        // Without the settings blocks in the list their pages are hidden.
        QVERIFY(!child<QWidget>(w, "widgetEthLocal")->isVisible());
        if (QTest::currentDataTag() == QByteArray("too many")) {
            // Row names use two-digit indices. The MaxAnalog-th label exists and the next does
            // not. Of the nine compasses asked for, only lbCompass01 is made.
            QVERIFY(child<QLabel>(w, QString::asprintf("lbAn%02d", Eval::MaxAnalog)));
            QVERIFY(!child<QLabel>(w, QString::asprintf("lbAn%02d", Eval::MaxAnalog + 1)));
            QVERIFY(!child<QLabel>(w, "lbCompass02"));
        }
        // Deleting the window instead of closing it frees it at once, before the board goes out of
        // scope.
        delete w;
    }

    // Everything gives 3 analogs, 5 input banks, 9 encoders, 3 output banks, and 2 each of
    // stepper, servo, hall rotary and PCA9685 (plus 1 compass).
    void rowsAndTheirNames()
    {
        Board board(Everything);
        QPointer<DevConfig> w = board.open();
        auto *grid = child<QGridLayout>(w, "gridAnalog");
        // Each analog control takes two grid rows below the header, so pbReadAn03 sits on row 6.
        // The button's "port" property is zero-based: btnAna03 carries 2.
        for (int n = 1; n <= 3; ++n) {
            int row, column, rs, cs;
            grid->getItemPosition(grid->indexOf(child<QWidget>(w, QString::asprintf("pbReadAn%02d", n))), &row, &column, &rs, &cs);
            QCOMPARE(row, 2 * n);
            QCOMPARE(column, 1);
            QCOMPARE(child<QToolButton>(w, QString::asprintf("btnAna%02d", n))->property("port").toInt(), n - 1);
        }
        QCOMPARE(child<QProgressBar>(w, "pbReadAn01")->maximum(), 1023);
        QVERIFY(child<QDoubleSpinBox>(w, "edWriteAn01")->isReadOnly());
        // Nine encoders: boxes of 4, 4 and 1; the ninth labelled 1, port 8.
        QList<QGroupBox *> boxes;
        // Checking at(2) as the last box relies on findChildren returning the boxes in the order
        // they were made.
        for (QGroupBox *box : w->findChildren<QGroupBox *>())
            if (box->title().startsWith("Encoder Block"))
                boxes << box;
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes.at(2)->title(), QStringLiteral("Encoder Block - 03"));
        QCOMPARE(boxes.at(0)->findChildren<QSpinBox *>().size(), 4);
        QCOMPARE(boxes.at(2)->findChildren<QSpinBox *>().size(), 1);
        // The ninth encoder is the first in its box, so its label reads "1", while its "port" is
        // the overall zero-based index 8.
        QCOMPARE(child<QLabel>(w, "lbEnc09")->text(), QStringLiteral("1"));
        QCOMPARE(child<QToolButton>(w, "btnEnc09")->property("port").toInt(), 8);
        // Encoders keep a range of -4096 to 4096, which liveValuesAndTags relies on when it clamps
        // 9000.
        QCOMPARE(child<QSpinBox>(w, "sbEnc09")->minimum(), -4096);
        // Five input banks: four on grid row 0, the fifth at (1, 0).
        auto *inputs = child<QGridLayout>(w, "gridInput");
        // Returns the (row, column) grid cell of a bank box in gridInput.
        const auto place = [inputs](QWidget *box) {
            int row, column, rs, cs;
            inputs->getItemPosition(inputs->indexOf(box), &row, &column, &rs, &cs);
            return QPair<int, int>(row, column);
        };
        // A check box's parent is its bank's group box. Bank 4 is the last on row 0 and bank 5
        // starts row 1.
        QCOMPARE(place(child<QCheckBox>(w, "cbInp04_01")->parentWidget()), qMakePair(0, 3));
        QCOMPARE(place(child<QCheckBox>(w, "cbInp05_01")->parentWidget()), qMakePair(1, 0));
        QCOMPARE(qobject_cast<QGroupBox *>(child<QCheckBox>(w, "cbInp05_08")->parentWidget())->title(),
                 QStringLiteral("Input Block - 05"));
        // Names are one-based and properties zero-based: btnAn02_04 carries bank 1, port 3. The
        // editor title turns these back into "Bank: 2, Port: 4".
        auto *button = child<QToolButton>(w, "btnAn02_04");
        QCOMPARE(button->property("bank").toInt(), 1);
        QCOMPARE(button->property("port").toInt(), 3);
        // Input check boxes ignore the mouse and only show state. Output boxes stay disabled until
        // manual mode is on (see manualOutputs).
        QVERIFY(child<QCheckBox>(w, "cbInp01_01")->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!child<QCheckBox>(w, "cbOut03_08")->isEnabled());
        // The hall-rotary label holds placeholder text until a first real status arrives.
        QCOMPARE(child<QLabel>(w, "lbHallRotaryStatus02")->text(), QStringLiteral("-- getting the status --"));
        QCOMPARE(child<QProgressBar>(w, "pbReadHallRotary02")->maximum(), 65535);
        QCOMPARE(child<QSpinBox>(w, "edWriteCompass01")->maximum(), 3600);
        QVERIFY(child<QDoubleSpinBox>(w, "edWritePca968502"));
        delete w;
    }

    // The identity block is written by hand: the UUID in bytes 0 to 11, the date at 13, and the
    // serial at 24.
    void identityAndSettings()
    {
        Board board(Everything);
        QByteArray identity(Driver::IdentitySize, '\0');
        // The trailing 0xff is not valid UTF-8, so the label shows a replacement character in its
        // place.
        identity.replace(0, 12, "0123456789A\xff");   // not UTF-8
        identity.replace(13, 10, "2024-05-01");
        // A serial filling its field to the end of the block, no NUL.
        identity.replace(24, 34, QByteArray(34, 'S'));
        // Every byte of the local Ethernet block is made distinct, so each region compared after
        // the save can only match if it really was kept.
        QByteArray local(Driver::EthLocalSize, '\0');
        for (int i = 0; i < local.size(); ++i)
            local[i] = char(i + 1);
        local[0] = 1;
        local[1] = 0;
        board.driver.setEthLocalBlock(local);
        // The tag block is filled with 'x' after "Panel" and its NUL. The field shows only the
        // text up to the NUL.
        QByteArray tag(Driver::UserTagSize, 'x');
        tag.replace(0, 6, QByteArray("Panel\0", 6));
        board.driver.setUserTagBlock(tag);
        BoardView view = BoardView::of(board.driver);
        view.identity = identity;
        // open() copies the altered view, so the window sees the hand-made identity instead of the
        // driver's.
        QPointer<DevConfig> w = board.open(0, &view);
        QCOMPARE(w->windowTitle(), QStringLiteral("Ondrel v1.00"));
        QCOMPARE(child<QLabel>(w, "lbDeviceUUID")->text(), QStringLiteral("0123456789A") + QChar(QChar::ReplacementCharacter));
        QCOMPARE(child<QLabel>(w, "lbDeviceDate")->text(), QStringLiteral("2024-05-01"));
        QCOMPARE(child<QLabel>(w, "lbDeviceSerial")->text(), QString(34, 'S'));
        // The refreshes setEval sent fill the pages.
        auto *tagField = child<QLineEdit>(w, "edUserTag");
        // QTRY is needed because the refreshes are jobs that run only when the board timer fires.
        QTRY_COMPARE(tagField->text(), QStringLiteral("Panel"));
        // Save: the tag block's first 32 bytes, the rest as read; a message titled with the model.
        QStringList messages;
        MessageBox::setResponder([&messages](QMessageBox::Icon, const QString &title, const QString &text, auto) {
            messages << title + ": " + text;
            return QMessageBox::Ok;
        });
        tagField->setText("Overhead");
        // Emitting the widget's onSave signal starts the window's save.
        emit w->findChild<WidgetTagUser *>()->onSave();
        QCOMPARE(messages, QStringList{"Ondrel v1.00: Changes have already been accepted."});
        // The saved tag is "Overhead" plus its NUL inside the first 32 bytes. mid(32) shows the
        // bytes after that are the ones originally read.
        QTRY_COMPARE(board.driver.userTagBlock().left(9), QByteArray("Overhead\0", 9));
        QCOMPARE(board.driver.userTagBlock().mid(32), tag.mid(32));
        // Local Ethernet: the MAC and mask stay as the board reported them.
        emit w->findChild<WidgetEthLocal *>()->onSave();
        QCOMPARE(messages.last(),
                 QStringLiteral("Ondrel v1.00: You must turn the device off and on for the new changes to take effect."));
        // Waiting for an empty job queue ensures the Ethernet save has run before its block is
        // compared.
        QTRY_COMPARE(board.driver.jobQueue()->pending(), 0);   // the save ran
        QCOMPARE(board.driver.ethLocalBlock().mid(2, 6), local.mid(2, 6));
        QCOMPARE(board.driver.ethLocalBlock().mid(12, 4), local.mid(12, 4));
        delete w;
    }

    // The settings notices stay on top of the windows, and a save the board
    // can no longer take says so.
    void settingsNoticesOnTopAndTheBoardGone()
    {
        // With the responder cleared, notices take their normal path and ShownNotices records
        // them.
        Board board(Everything);
        QPointer<DevConfig> w = board.open(0);
        MessageBox::setResponder({});
        ShownNotices shown;
        emit w->findChild<WidgetTagUser *>()->onSave();
        QCOMPARE(shown.seen.size(), 1);
        QCOMPARE(shown.seen[0].title, QStringLiteral("Ondrel v1.00"));
        QCOMPARE(shown.seen[0].text, QStringLiteral("Changes have already been accepted."));
        QCOMPARE(shown.seen[0].icon, QMessageBox::NoIcon);
        QVERIFY(shown.seen[0].onTop && shown.seen[0].parentless);
        // The board goes; the window closes, and a save made before it is gone says so.
        board.handle.detach();
        if (w)
            emit w->findChild<WidgetEthLocal *>()->onSave();
        QCOMPARE(shown.seen.size(), 2);
        QCOMPARE(shown.seen[1].text, QStringLiteral("The device is no longer connected: the changes were not saved."));
        // The window is deleted later, once the event loop runs.
        QTRY_VERIFY(!w);
    }

    // Arguments to slotViewValue are kind, index, status, read value and write value.
    void hallRotaryStatus()
    {
        Board board({{11, 1}});
        QPointer<DevConfig> w = board.open();
        auto *label = child<QLabel>(w, "lbHallRotaryStatus01");
        auto *bar = child<QProgressBar>(w, "pbReadHallRotary01");
        // A first status 0 changes nothing.
        w->slotViewValue(KindHallRotary, 0, 0, 100, 0);
        QCOMPARE(label->text(), QStringLiteral("-- getting the status --"));
        QCOMPARE(bar->maximum(), 65535);
        struct Step { int status; int read; const char *text; const char *style; int maximum; int value; };
        // Each status sets the text, colour and bar range together. A reading outside the new
        // range shows 0: 5000 against 4096, and 2000 against 1024.
        const Step steps[] = {
            {13, 3000, "AS5600 Magnet Detected", "color: black;", 4096, 3000},
            {13, 3100, "AS5600 Magnet Detected", "color: black;", 4096, 3100},
            {11, 5000, "AS5600 Offline", "color: orange;", 4096, 0},  // reset to 0, 5000 out of range
            {5, 2000, "AS5600 Offline", "color: orange;", 1024, 0},
            {23, 16000, "MT6701 Magnet Detected", "color: black;", 16384, 16000},
        };
        for (const Step &s : steps) {
            w->slotViewValue(KindHallRotary, 0, s.status, s.read, 0.5);
            QCOMPARE(label->text(), QString::fromLatin1(s.text));
            QCOMPARE(label->styleSheet(), QString::fromLatin1(s.style));
            QCOMPARE(bar->maximum(), s.maximum);
            QCOMPARE(bar->value(), s.value);
        }
        delete w;
    }

    // Input index = (bank − 1) × 8 + (port − 1), so edInp02_03 is index (2 − 1) × 8 + (3 − 1) =
    // 10.
    void liveValuesAndTags()
    {
        Board board(Everything);
        QPointer<DevConfig> w = board.open();
        auto *tag = child<QLineEdit>(w, "edInp02_03");
        // The first values, sent when the window was bound, flashed every row.
        QTRY_VERIFY(tag->graphicsEffect());
        // Waiting for the first flash to end first means the text checks below can tell a text
        // update flashes nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!tag->graphicsEffect(), 5000);
        w->slotViewText(KindInput, 10, QStringLiteral("gear"));
        QCOMPARE(tag->text(), QStringLiteral("gear"));
        QCOMPARE(tag->toolTip(), QStringLiteral("gear"));
        QVERIFY(!tag->graphicsEffect());
        w->slotViewText(KindInput, 10, QString());
        QVERIFY(tag->text().isEmpty() && tag->toolTip().isEmpty());
        // A burst of values flashes the row once.
        w->slotViewValue(KindInput, 10, 0, 1, 0);
        QVERIFY(child<QCheckBox>(w, "cbInp02_03")->isChecked());
        // While a row's flash runs, further values keep the same effect object instead of starting
        // a new one. The editor boxes in editorValueBoxes behave the other way.
        QGraphicsEffect *effect = tag->graphicsEffect();
        QVERIFY(effect);
        w->slotViewValue(KindInput, 10, 0, 0, 0);
        QCOMPARE(tag->graphicsEffect(), effect);
        QTRY_VERIFY_WITH_TIMEOUT(!tag->graphicsEffect(), 5000);
        // Values keep the widgets' ranges; indices past the rows are ignored.
        w->slotViewValue(KindEncoder, 8, 0, 9000, 0);
        QCOMPARE(child<QSpinBox>(w, "sbEnc09")->value(), 4096);
        w->slotViewValue(KindEncoder, 9, 0, 1, 0);
        // The read value goes to the bar and the last argument to the write box.
        w->slotViewValue(KindAnalog, 0, 0, 512, 0.25);
        QCOMPARE(child<QProgressBar>(w, "pbReadAn01")->value(), 512);
        QCOMPARE(child<QDoubleSpinBox>(w, "edWriteAn01")->value(), 0.25);
        // The compass write box shows whole numbers, and the fraction is dropped: 1800.9 shows as
        // 1800.
        w->slotViewValue(KindCompass, 0, 0, 0, 1800.9);
        QCOMPARE(child<QSpinBox>(w, "edWriteCompass01")->value(), 1800);
        // Output index 17 = 2 × 8 + 1 is bank 3, port 2. Showing it does not touch byte 0 of the
        // board's output frame.
        w->slotViewValue(KindOutput, 17, 0, 0, 1);
        QVERIFY(child<QCheckBox>(w, "cbOut03_02")->isChecked());
        QCOMPARE(board.eval().frame(KindOutput).at(0), char(0));
        delete w;
    }

    // cbOut03_05 is zero-based bank 2, port 4. Its click toggles bit 4 (0x10) of frame byte 3,
    // that is byte bank + 1.
    void manualOutputs()
    {
        Board board(Everything);
        QPointer<DevConfig> w = board.open();
        auto *manual = child<QCheckBox>(w, "cbManual");
        auto *box = child<QCheckBox>(w, "cbOut03_05");
        QCOMPARE(box->property("bank").toInt(), 2);
        QCOMPARE(box->property("port").toInt(), 4);
        manual->setChecked(true);
        // QTRY is needed because the manual switch reaches the evaluator as a job.
        QTRY_VERIFY(board.eval().manualOutputs());
        QVERIFY(box->isEnabled());
        // The frame is held by reference, so the QTRY checks below see the bytes the job writes.
        const QByteArray &frame = board.eval().frame(KindOutput);
        QCOMPARE(frame.size(), Eval::OutputFrameSize);
        box->click();
        QTRY_COMPARE(quint8(frame.at(3)), quint8(0x10));
        QCOMPARE(frame.at(0), char(1));
        // Zeroing byte 0 between clicks shows that the second click sets it to 1 again, rather
        // than it being left over from the first.
        board.eval().frame(KindOutput)[0] = 0;
        box->click();
        QTRY_COMPARE(quint8(frame.at(3)), quint8(0));
        QCOMPARE(frame.at(0), char(1));
        manual->setChecked(false);
        QTRY_VERIFY(!board.eval().manualOutputs());
        QVERIFY(!box->isEnabled());
        delete w;
    }

    // Each window keeps at most one editor. A click on another control's button while the editor
    // is open leaves it on its first control, with its title unchanged.
    void editorOpensOncePerWindow()
    {
        Board board(Everything);
        QPointer<DevConfig> w = board.open();
        child<QToolButton>(w, "btnAn02_04")->click();
        QPointer<DevConfigEdit> editor = w->configEditor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("ONDREL v1.00 - [INPUT]  Bank: 2, Port: 4"));
        QVERIFY(editor->windowFlags() & Qt::WindowStaysOnTopHint);
        child<QToolButton>(w, "btnAna01")->click();
        QCOMPARE(w->configEditor(), editor.data());
        QCOMPARE(editor->windowTitle(), QStringLiteral("ONDREL v1.00 - [INPUT]  Bank: 2, Port: 4"));
        editor->close();
        // The closed editor is deleted, and the next button click creates a new one.
        QTRY_VERIFY(!editor);
        child<QToolButton>(w, "btnAna01")->click();
        editor = w->configEditor();
        QVERIFY(editor);
        // Closing the window closes its editor.
        w->close();
        QTRY_VERIFY(!w);
        QVERIFY(!editor);
        // Once the window is gone, the evaluator no longer has a view attached.
        QTRY_VERIFY(!board.eval().viewAttached());
    }

    // Kinds are control kinds 1 to 9. Bank and port are zero-based while the title is one-based.
    // Encoder port 8 lies in bank 3 (8 = 2 × 4 + 0) and is shown by its port pair { 1 , 2 }.
    // "read" tells whether the read group is shown for the kind.
    void editorTitlesAndBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("file");
        QTest::newRow("analog") << 1 << 0 << 0 << "ONDREL v1.00 - [ANALOG]  Port: 1" << true << "analog";
        QTest::newRow("input") << 2 << 0 << 7 << "ONDREL v1.00 - [INPUT]  Bank: 1, Port: 8" << true << "input";
        QTest::newRow("encoder 9") << 3 << 0 << 8 << "ONDREL v1.00 - [ENCODER]  Bank: 3, Port: { 1 , 2 }" << true
                                   << "encoder";
        QTest::newRow("output") << 4 << 2 << 0 << "ONDREL v1.00 - [OUTPUT]  Bank: 3, Port: 1" << false << "output";
        QTest::newRow("stepper") << 5 << 0 << 1 << "ONDREL v1.00 - [Stepper Motor]  Port: 2" << false << "stepper";
        QTest::newRow("servo") << 6 << 0 << 0 << "ONDREL v1.00 - [Servo Motor]  Port: 1" << false << "servo";
        QTest::newRow("compass") << 7 << 0 << 0 << "ONDREL v1.00 - [Compass]  Port: 1" << false << "compass";
        QTest::newRow("hall") << 8 << 0 << 1 << "ONDREL v1.00 - [Hall Rotary]  Port: 2" << true << "hall_rotary";
        QTest::newRow("pca9685") << 9 << 0 << 1 << "ONDREL v1.00 - [PCA9685]  Port: 2" << true << "pca9685";
    }

    void editorTitlesAndBoxes()
    {
        QFETCH(int, kind);
        QFETCH(int, bank);
        QFETCH(int, port);
        QFETCH(QString, title);
        QFETCH(bool, read);
        QFETCH(QString, file);
        Board board(Everything);
        QWidget parent;
        // The editor belongs to parent and is deleted with it when the test returns.
        auto *editor = new DevConfigEdit(&board.handle, &parent);
        editor->setControl(kind, uchar(bank), uchar(port));
        editor->show();
        QCOMPARE(editor->windowTitle(), title);
        QCOMPARE(child<QGroupBox>(editor, "gbRead")->isVisible(), read);
        QVERIFY(child<QGroupBox>(editor, "gbWrite")->isVisible());
        // No script: an empty editor; New gives the template exactly.
        auto *text = editor->findChild<QPlainTextEdit *>("textEditor");
        // The editor's script request runs on a board timer tick. The extra processEvents delivers
        // the answer before the empty-editor check.
        QTRY_VERIFY(board.jobs > 0);
        QCoreApplication::processEvents();
        QVERIFY(text->toPlainText().isEmpty());
        child<QToolButton>(editor, "btnNew")->click();
        const QString expected = templateFile(file);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(text->toPlainText(), expected);
        // The template is inserted exactly as stored, with no trailing newline added, and
        // ControlScripts gives the same text.
        QVERIFY(!text->toPlainText().endsWith('\n'));
        QCOMPARE(ControlScripts::scriptTemplate(ControlKind(kind)), expected);
    }

    void eventsTemplate()
    {
        QCOMPARE(ControlScripts::eventTemplate(), templateFile("events"));
        Board board(Everything);
        // Page 3 is "4. Events", which holds the event script editor.
        QPointer<DevConfig> w = board.open(3);
        auto *events = child<LuaWidgetEditor>(w, "luaEvent");
        child<QToolButton>(events, "btnNew")->click();
        QCOMPARE(events->findChild<QPlainTextEdit *>("textEditor")->toPlainText(), templateFile("events"));
        delete w;
    }

    // A PCA9685 control shows both boxes. The read box is editable here, with three decimals.
    void editorValueBoxes()
    {
        Board board(Everything);
        QWidget parent;
        auto *editor = new DevConfigEdit(&board.handle, &parent);
        editor->setControl(KindPca9685, 0, 0);
        auto *read = child<QDoubleSpinBox>(editor, "edRead");
        auto *write = child<QDoubleSpinBox>(editor, "edWrite");
        QCOMPARE(read->decimals(), 3);
        QCOMPARE(read->maximum(), 999999.99);
        QVERIFY(!read->isReadOnly());
        struct Step { double value; bool flashes; double shown; };
        // Relative to the stored value: 100.0005 is 100, 100.002 is not; a stored 0 takes anything.
        const Step steps[] = {{0, false, 0}, {100, true, 100}, {100.0005, false, 100}, {100.002, true, 100.002},
                              {-50, true, -50}, {-50.0004, false, -50}};
        // The effect is cleared before each step so each step's flash is judged alone. A value
        // within tolerance neither flashes nor replaces the shown value: 100.0005 still shows 100.
        for (const Step &s : steps) {
            write->setGraphicsEffect(nullptr);
            editor->slotDataReadWrite(0, s.value, true);
            QCOMPARE(write->graphicsEffect() != nullptr, s.flashes);
            QCOMPARE(write->value(), s.shown);
        }
        // Values sent to the write box never touch the read box.
        QVERIFY(!read->graphicsEffect());
        QCOMPARE(read->value(), 0.0);
        // A value changing every cycle restarts the running flash.
        editor->slotDataReadWrite(0, 3, true);
        QPointer<QGraphicsEffect> running = write->graphicsEffect();
        QVERIFY(running);
        editor->slotDataReadWrite(0, 7, true);
        QVERIFY(!running);
        QVERIFY(write->graphicsEffect());
    }

    void editorShowsItsOwnControl_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("port");
        QTest::newRow("Analog 3") << int(KindAnalog) << 2;
        QTest::newRow("Encoder 5") << int(KindEncoder) << 4;
    }

    // Every control of the kind holds its own value; the editor's boxes show
    // the one it edits, never the kind's first.
    void editorShowsItsOwnControl()
    {
        QFETCH(int, kind);
        QFETCH(int, port);
        Board board(Everything);
        // Each control's reading is set to 100 × (i + 1), so the box value names the control it
        // came from: port 2 gives 300 and port 4 gives 500.
        const QList<DevChannel *> &channels = board.eval().channels(kind);
        QVERIFY(channels.size() > port);
        for (int i = 0; i < channels.size(); ++i) {
            if (kind == KindAnalog)
                static_cast<DevAnalogChannel *>(channels[i])->read = quint16(100 * (i + 1));
            else
                static_cast<DevEncoderChannel *>(channels[i])->read = 100 * (i + 1);
        }
        QWidget parent;
        auto *editor = new DevConfigEdit(&board.handle, &parent);
        editor->setControl(kind, 0, uchar(port));
        // settle runs the editor's request for its control's value and delivers the answer.
        board.settle();
        auto *read = child<QDoubleSpinBox>(editor, "edRead");
        QTRY_COMPARE(read->value(), 100.0 * (port + 1));
        QVERIFY(read->graphicsEffect());
        // A later pass over every control leaves the box on its own control.
        board.eval().refreshAll();
        QCoreApplication::processEvents();
        QCOMPARE(read->value(), 100.0 * (port + 1));
    }

    // btnAna02 is analog control index 1, hence getAnalogScript(1) and key(KindAnalog, 1). The
    // config file sits in a temporary directory so that Run writing nothing can be checked.
    void runAndSaveFromTheEditor()
    {
        QTemporaryDir dir;
        Board board(Everything);
        const QString path = dir.filePath("Ondrel.json");
        board.eval().setConfigPath(path);
        QPointer<DevConfig> w = board.open();
        child<QToolButton>(w, "btnAna02")->click();
        board.settle();   // the control's stored script is in the editor
        DevConfigEdit *editor = w->configEditor();
        auto *lua = child<LuaWidgetEditor>(editor, "luaEditor");
        auto *text = lua->findChild<QPlainTextEdit *>("textEditor");
        auto *result = lua->findChild<QTextEdit *>("textCompile");
        const QString good = QStringLiteral("parameters = { tag = \"flaps\", enabled = true }\n"
                                            "function analog_exec(v) return v end\n");
        // Run: the control runs it, shows its tag, the file is not written.
        text->setPlainText(good);
        child<QToolButton>(lua, "btnRun")->click();
        QTRY_COMPARE(board.eval().getAnalogScript(1), good);
        QTRY_VERIFY(result->toPlainText().endsWith(QStringLiteral("OK! Valid Script.")));
        QTRY_COMPARE(child<QLineEdit>(w, "edAna02")->text(), QStringLiteral("flaps"));
        QVERIFY(!QFile::exists(path));
        // Save: the device file holds it.
        child<QToolButton>(lua, "btnSave")->click();
        QTRY_VERIFY(result->toPlainText().contains("File saved: "));
        // Reloading the file into the same evaluator shows the saved text really reached disk.
        board.eval().loadConfig();
        QCOMPARE(board.eval().scriptText(ControlScripts::key(KindAnalog, 1)), good);
        // A script that does not load: its error stays shown, the good one stays stored.
        text->setPlainText(QStringLiteral("function analog_exec(v) return v"));
        child<QToolButton>(lua, "btnSave")->click();
        // The save of a script that does not load is refused. The compile pane keeps its error
        // instead of "File saved: ".
        QTRY_VERIFY(!result->toPlainText().contains("File saved: "));
        QVERIFY(!result->toPlainText().isEmpty());
        board.eval().saveScripts();
        // A separate Eval reads the file as a fresh start would, showing the stored script is
        // still the good one.
        Eval reread;
        reread.setConfigPath(path);
        QVERIFY(reread.loadConfig());
        QCOMPARE(reread.scriptText(ControlScripts::key(KindAnalog, 1)), good);
        // Clearing it on purpose stores the empty text.
        text->setPlainText(QString());
        child<QToolButton>(lua, "btnSave")->click();
        // QTRY repeats both the reload and the check until the save job has run.
        QTRY_VERIFY(reread.loadConfig() && reread.scriptText(ControlScripts::key(KindAnalog, 1)).isEmpty());
        delete w;
    }

    void openedFromTheTree()
    {
        // The board is held by unique_ptr so it can be destroyed in the middle of the test.
        auto board = std::make_unique<Board>(Everything);
        // Finds the visible top-level DevConfig window, if there is one.
        const auto window = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *config = qobject_cast<DevConfig *>(w); config && config->isVisible())
                    return config;
            return static_cast<DevConfig *>(nullptr);
        };
        // Action 2 opens the window on outer page 2 with all nine control pages.
        QVERIFY(QMetaObject::invokeMethod(&board->driver, "slotAction", Q_ARG(quint8, 2)));
        QTRY_VERIFY(window());
        QPointer<DevConfig> w = window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Ondrel v1.00"));
        QCOMPARE(child<QTabWidget>(w, "tabWidget")->currentIndex(), 2);
        QCOMPARE(tabCaptions(child<QTabWidget>(w, "tabMain")).size(), 9);
        // A second action only changes the page of the same window.
        QVERIFY(QMetaObject::invokeMethod(&board->driver, "slotAction", Q_ARG(quint8, 0)));
        QTRY_COMPARE(child<QTabWidget>(w, "tabWidget")->currentIndex(), 0);
        QCOMPARE(window(), w.data());
        // The board goes away: its window closes.
        board.reset();
        QTRY_VERIFY(!w);
    }

    void handleClosedClosesTheWindows()
    {
        // Twenty rounds alternate the order: odd rounds close the window before detaching, even
        // rounds detach with the window and its encoder editor still open. Either order must
        // delete both.
        for (int round = 0; round < 20; ++round) {
            Board board(Everything);
            QPointer<DevConfig> w = board.open();
            child<QToolButton>(w, "btnEnc01")->click();
            QPointer<DevConfigEdit> editor = w->configEditor();
            if (round % 2)
                w->close();
            board.handle.detach();
            QTRY_VERIFY(!w);
            QVERIFY(!editor);
        }
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstOndrelConfig)
#include "tst_ondrelconfig.moc"
