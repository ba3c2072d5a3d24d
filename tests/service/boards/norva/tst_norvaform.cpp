// The Norva window's generated form: the objects the window finds by name, in
// their groups and grid cells; the names that must not exist; the pages and
// captions as built; the ranges of the value widgets; the script editor's
// value boxes and their flash.
#include "support/FormCheck.h"

#include "service/boards/norva/DevConfigEdit.h"

#include "ui_DevConfig.h"
#include "ui_DevConfigEdit.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QtTest>

// Each slot builds its own dialog or editor from scratch, so no state carries from one slot to the
// next.
class TstNorvaForm : public QObject
{
    Q_OBJECT

private slots:
    void objectsInTheirPlaces();
    void pagesAndCaptions();
    void keepsAGivenName();
    void valueWidgetsClampAndRefuseTyping();
    void bankFourteenIsRed();
    void editorBoxesRestartTheirFlash();
};

// Checks the built object tree against a table. Each entry pairs an object name with its class and
// the layout or widget holding it, and entries with two numbers also give the grid row and column.
void TstNorvaForm::objectsInTheirPlaces()
{
    QDialog dialog;
    Ui_DevNorva_v2_00_DevConfig ui;
    ui.setupUi(&dialog);
    // The analog grid keeps titles on row 0 and separator lines on row 1, so control n sits on row
    // n + 1: lbIdxAn01 is on row 2 and the sixteenth control's widgets are on row 17.
    const QList<FormObject> table = {
        {"DevNorva_v2_00_DevConfig", "QDialog", nullptr},
        {"horizontalLayout", "QHBoxLayout", "gridLayout_33", 0, 0},
        {"lbDeviceSerial", "QLabel", "horizontalLayout"},
        {"tabWidget", "QTabWidget", "gridLayout_33", 1, 0},
        {"widgetEthLocal", "WidgetEthLocal", "verticalLayout"},
        {"widgetEthRemote", "WidgetEthRemote", "verticalLayout"},
        {"widgetTagUser", "WidgetTagUser", "verticalLayout_2"},
        {"tabMain", "QTabWidget", "gridLayout_4", 0, 0},
        {"gridAnalog", "QGridLayout", "gridLayout_2", 0, 0},
        {"lbAnTitleVarName", "QLabel", "gridAnalog", 0, 3},
        {"lineAn5", "QFrame", "gridAnalog", 1, 4},
        {"lbIdxAn01", "QLabel", "gridAnalog", 2, 0},
        {"edAna16", "QLineEdit", "gridAnalog", 17, 3},
        {"pbReadAn16", "QProgressBar", "gridAnalog", 17, 1},
        {"edWriteAn16", "QDoubleSpinBox", "gridAnalog", 17, 2},
        {"btnAna16", "QToolButton", "gridAnalog", 17, 4},
        {"gbInp01", "QGroupBox", "gridLayout_20", 0, 0},
        {"gbInp07", "QGroupBox", "gridLayout_20", 1, 1},
        {"gridLayout_01", "QGridLayout", "gbInp07"},
        {"gbInp14", "QGroupBox", "gridLayout_20", 2, 3},
        {"edInp14_08", "QLineEdit", "gridLayout_19", 0, 1},
        {"cbInp14_08", "QCheckBox", "gridLayout_19", 0, 0},
        {"btnInp01_01", "QToolButton", "gridLayout_5", 7, 2},
        {"gbEnc13", "QGroupBox", "gridLayout_21", 4, 1},
        {"gbEnc12", "QGroupBox", "gridLayout_21", 3, 2},
        {"sbEnc13_04", "QSpinBox", "gridLayout_43", 0, 0},
        {"label_33", "QLabel", "gridLayout_43", 0, 1},
        {"sbEnc01_01", "QSpinBox", "gridLayout_38", 3, 0},
        {"label_2", "QLabel", "gridLayout_38", 3, 1},
        {"btnEnc05_02", "QToolButton", "gridLayout_42", 2, 3},
        {"cbManual", "QCheckBox", "gridLayout_02", 0, 0},
        {"gbOut08", "QGroupBox", "gridLayout_31", 2, 1},
        {"cbOut08_08", "QCheckBox", "gridLayout_27", 0, 0},
        {"cbOut01_01", "QCheckBox", "gridLayout_25", 7, 0},
        {"edOut04_03", "QLineEdit", "gridLayout_23", 5, 1},
        {"groupBox", "QGroupBox", "gridLayout_31", 2, 2},
        {"hsOutputIntensity", "QSlider", "verticalLayout_5"},
        {"btnTurnOffAll", "QPushButton", "verticalLayout_5"},
        {"luaEvent", "LuaWidgetEditor", "gridLayout", 0, 0},
    };
    // Each of these names lies one step past a numbered range: analog 00 and 17 around 01 to 16,
    // input bank 15 and port 09, output bank 09, and encoder bank 14 and port 05. Encoder labels
    // carry generic names (label_33), not lbEnc names.
    const QStringList absent = {"edAna00", "edAna17", "edInp15_01", "cbInp15_08", "edInp01_09", "cbOut09_01",
                                "sbEnc14_01", "sbEnc01_05", "lbEnc01_01", "lbEnc13_04"};
    // Each mismatch comes back as one entry, and on failure all of them are printed joined by
    // newlines, not just the first.
    const QStringList wrong = FormCheck::check(&dialog, table, absent);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    // The lookups the window makes: by name and class under the page.
    QVERIFY(ui.tabAnalog->findChild<QProgressBar *>(QStringLiteral("pbReadAn01")));
    // findChild matches the class as well as the name. edAna01 exists as a QLineEdit, so asking
    // for a progress bar by that name must give null.
    QVERIFY(!ui.tabAnalog->findChild<QProgressBar *>(QStringLiteral("edAna01")));
    // edInp01_01 exists, but under tabInput; findChild searches only the given page's descendants.
    QVERIFY(!ui.tabAnalog->findChild<QLineEdit *>(QStringLiteral("edInp01_01")));
    QVERIFY(ui.tabInput->findChild<QLineEdit *>(QStringLiteral("edInp14_08")));
    // 13 encoder banks of four boxes each (sbEnc13_04 exists, bank 14 and port 05 do not): 13 × 4
    // = 52.
    QCOMPARE(ui.tabEncoder->findChildren<QSpinBox *>().size(), 52);
    QCOMPARE(ui.tabOutput->findChildren<QCheckBox *>().size(), 65);   // 64 outputs and Manual
    // 14 input banks × 8 ports, one tool button per port, gives 112.
    QCOMPARE(ui.tabInput->findChildren<QToolButton *>().size(), 112);

}

// Checks the state the form is built in before any code touches it: title, size, current pages,
// and every caption in order.
void TstNorvaForm::pagesAndCaptions()
{
    QDialog dialog;
    Ui_DevNorva_v2_00_DevConfig ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(1024, 860));
    // The form opens on the second outer page ("2. Edit", index 1) and the fourth inner page
    // (Output, index 3).
    QCOMPARE(ui.tabWidget->currentIndex(), 1);
    QCOMPARE(ui.tabMain->currentIndex(), 3);
    QCOMPARE(ui.tabWidget->tabPosition(), QTabWidget::South);
    const QList<QPair<QWidget *, QString>> outer = {{ui.tabDevConfig, "1. DevConfig"}, {ui.tabEdit, "2. Edit"},
                                                    {ui.tabInfo, "3. Info"}, {ui.tabEvent, "4. Event"}};
    // indexOf ties each page widget to its position. Moving a page together with its caption still
    // fails here.
    for (int i = 0; i < outer.size(); ++i) {
        QCOMPARE(ui.tabWidget->indexOf(outer[i].first), i);
        QCOMPARE(ui.tabWidget->tabText(i), outer[i].second);
    }
    const QList<QPair<QWidget *, QString>> inner = {
        {ui.tabAnalog, "Analog"}, {ui.tabInput, "Input"}, {ui.tabEncoder, "Encoder"}, {ui.tabOutput, "Output"}};
    for (int i = 0; i < inner.size(); ++i) {
        QCOMPARE(ui.tabMain->indexOf(inner[i].first), i);
        QCOMPARE(ui.tabMain->tabText(i), inner[i].second);
    }
    // The Info page is built with no layout and no children at all.
    QVERIFY(ui.tabInfo->children().isEmpty());
    QCOMPARE(ui.lbIdxAn01->text(), QStringLiteral("1"));
    QCOMPARE(ui.lbIdxAn16->text(), QStringLiteral("16"));
    QCOMPARE(ui.cbInp03_08->text(), QStringLiteral("8"));
    QCOMPARE(ui.cbOut01_01->text(), QStringLiteral("1"));
    // Bank fourteen's box has its own caption, unlike the numbered caption of gbInp13 beside it.
    QCOMPARE(ui.gbInp14->title(), QStringLiteral("DEVCONFIG"));
    QCOMPARE(ui.gbInp13->title(), QStringLiteral("Inp-13"));
    QCOMPARE(ui.gbEnc13->title(), QStringLiteral("Inp-13"));
    QCOMPARE(ui.gbOut08->title(), QStringLiteral("Out-08"));
    QCOMPARE(ui.label_2->text(), QStringLiteral("1,2"));
    QCOMPARE(ui.label_7->text(), QStringLiteral("7,8"));
    QCOMPARE(ui.lbOutputIntensity->text(), QStringLiteral("Output intesity:"));
    QCOMPARE(ui.btnOut08_08->text(), QStringLiteral("..."));
    QCOMPARE(ui.cbManual->text(), QStringLiteral("* Manual"));
    QVERIFY(!ui.cbManual->isChecked());
    // A label that is filled in later starts out holding its own object name.
    QCOMPARE(ui.lbDeviceUUID->text(), QStringLiteral("lbDeviceUUID"));
}

// setupUi leaves an object name that was set beforehand in place instead of overwriting it with
// the form's name.
void TstNorvaForm::keepsAGivenName()
{
    QDialog named;
    named.setObjectName(QStringLiteral("mine"));
    Ui_DevNorva_v2_00_DevConfig ui;
    ui.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("mine"));
}

// QSlider and QSpinBox clamp out-of-range values to their limits. QProgressBar instead ignores
// them, so 5000 leaves the earlier 12 in place.
void TstNorvaForm::valueWidgetsClampAndRefuseTyping()
{
    QDialog dialog;
    Ui_DevNorva_v2_00_DevConfig ui;
    ui.setupUi(&dialog);
    // The slider's maximum is 15, so 20 is cut to 15.
    ui.hsOutputIntensity->setValue(20);
    QCOMPARE(ui.hsOutputIntensity->value(), 15);
    ui.sbEnc13_04->setValue(-5000);
    QCOMPARE(ui.sbEnc13_04->value(), -4096);
    ui.sbEnc13_04->setValue(5000);
    QCOMPARE(ui.sbEnc13_04->value(), 4096);
    // The encoder boxes only display values: they are read-only and show no arrows.
    QVERIFY(ui.sbEnc13_04->isReadOnly());
    QCOMPARE(ui.sbEnc13_04->buttonSymbols(), QAbstractSpinBox::NoButtons);
    ui.pbReadAn01->setValue(12);
    ui.pbReadAn01->setValue(5000);
    QCOMPARE(ui.pbReadAn01->maximum(), 1023);
    QCOMPARE(ui.pbReadAn01->value(), 12);
    // The bar's text is the raw value, "1023", not the default percentage text.
    ui.pbReadAn01->setValue(1023);
    QCOMPARE(ui.pbReadAn01->text(), QStringLiteral("1023"));
    QCOMPARE(ui.edWriteAn01->decimals(), 3);
    QVERIFY(ui.edWriteAn01->isReadOnly());
    // QCOMPARE on doubles uses a fuzzy comparison, so the form's minimum need not match bit for
    // bit.
    QCOMPARE(ui.edWriteAn01->minimum(), -99999.999);
    QVERIFY(ui.edInp01_01->isReadOnly());
}

// Style sheets are matched by substring, so other rules in the same sheet can change freely.
void TstNorvaForm::bankFourteenIsRed()
{
    QDialog dialog;
    Ui_DevNorva_v2_00_DevConfig ui;
    ui.setupUi(&dialog);
    QVERIFY(ui.gbInp14->styleSheet().contains(QStringLiteral("rgb(255, 240, 240)")));
    // gbInp13 has no sheet of its own and takes the page's look; only bank fourteen carries its
    // own tint.
    QVERIFY(ui.gbInp13->styleSheet().isEmpty());
    QVERIFY(ui.tabInput->styleSheet().contains(QStringLiteral("rgb(255, 253, 224)")));
    QVERIFY(ui.edAna05->styleSheet().contains(QStringLiteral("rgb(255, 253, 224)")));
}

// A value that changes while its box still flashes starts the flash again, so
// a value changing on every board cycle keeps the box red.
void TstNorvaForm::editorBoxesRestartTheirFlash()
{
    // The editor has no parent. form() exposes its generated widgets.
    DevNorva_v2_00::DevConfigEdit editor(nullptr);
    auto *ui = editor.form();
    for (QDoubleSpinBox *box : {ui->edRead, ui->edWrite}) {
        const bool read = box == ui->edRead;
        // The first argument feeds the read box and the second the write box. The other one stays
        // 0, so only the box under test changes.
        editor.slotDataReadWrite(read ? 3 : 0, read ? 0 : 3, true);
        // QPointer turns null when the effect object is deleted, which shows whether the second
        // value replaced the running flash.
        QPointer<QGraphicsEffect> running = box->graphicsEffect();
        QVERIFY(running);
        editor.slotDataReadWrite(read ? 7 : 0, read ? 0 : 7, true);
        QCOMPARE(box->value(), 7.0);
        // setGraphicsEffect deletes the effect it replaces, so the old flash is gone and a new one
        // is in place.
        QVERIFY(!running);
        QVERIFY(box->graphicsEffect());
    }
}

// QTEST_MAIN creates the application and runs the private slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstNorvaForm)
#include "tst_norvaform.moc"
