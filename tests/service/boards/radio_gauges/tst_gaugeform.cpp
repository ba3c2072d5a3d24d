// The gauge windows' generated forms: the objects in their groups and grid
// cells, the names each form must not have, and the settings of the boxes the
// windows rely on (ranges, lengths, styles, sizes); and the flash of their
// value boxes.
#include "support/FormCheck.h"

#include "service/boards/radio_gauges/BrimmetConfig.h"
#include "service/boards/radio_gauges/QueltConfig.h"

#include "ui_DevBrimmet_v1_00_DevConfig.h"
#include "ui_DevQuelt_v1_00_DevConfig.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QtTest>

#include <functional>

namespace {

// The style sheet every value box must carry, compared exactly as a string.
const QString Yellow = QStringLiteral("background-color: rgb(255, 253, 224);\nfont: 10pt \"Consolas\";");

// What both forms share, by name.
const QList<FormObject> Common = {
    {"gridLayout", "QGridLayout", nullptr},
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
    {"gbRs485", "QGroupBox", "gridLayout_2", 0, 0},
    {"cbRs485Enabled", "QCheckBox", "gridLayout_3", 0, 0},
    {"lbRs485Address", "QLabel", "gridLayout_3", 1, 0},
    {"edRs485Address", "QSpinBox", "gridLayout_3", 1, 1},
    {"label_2", "QLabel", "gridLayout_3", 2, 0},
    {"label_4", "QLabel", "gridLayout_3", 3, 0},
    {"label_5", "QLabel", "gridLayout_3", 4, 0},
    {"btnRs485Refresh", "QPushButton", "horizontalLayout_2"},
    {"btnRs485Save", "QPushButton", "horizontalLayout_2"},
    {"gbUser", "QGroupBox", "gridLayout_2", 0, 1},
    {"lbUserTag", "QLabel", "gridLayout_4", 0, 0},
    {"edUserTag", "QLineEdit", "gridLayout_4", 0, 1},
    {"btnUserRefresh", "QPushButton", "horizontalLayout_3"},
    {"btnUserSave", "QPushButton", "horizontalLayout_3"},
    {"tabEdit", "QWidget", "tabWidget"},
    {"luaEditor", "LuaWidgetEditor", "gridLayout_5", 0, 0},
    {"cbManual", "QCheckBox", "verticalLayout"},
    {"lbEditHelp", "QLabel", "gridLayout_5", 1, 0},
    {"tabInfo", "QWidget", "tabWidget"},
    {"tabEvent", "QWidget", "tabWidget"},
    {"luaEvent", "LuaWidgetEditor", "gridLayout_8", 0, 0},
};

// Collects the tab texts in index order so the whole tab bar can be compared at once.
QStringList tabTitles(const QTabWidget *tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

// Holds the checks both forms share; only the dialog size differs between them, 800x600 or
// 800x700.
template <typename Ui> void checkShared(QDialog &dialog, Ui &ui, const QSize &size)
{
    QCOMPARE(dialog.size(), size);
    QCOMPARE(dialog.font().family(), QStringLiteral("Consolas"));
    QCOMPARE(dialog.font().pointSize(), 9);
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    QCOMPARE(tabTitles(ui.tabWidget),
             (QStringList{QStringLiteral("1. DevConfig"), QStringLiteral("2. Edit"), QStringLiteral("3. Info"),
                          QStringLiteral("4. Event")}));
    QCOMPARE(ui.lbDeviceSerial->text(), QStringLiteral("lbDeviceSerial"));
    QVERIFY(ui.label->font().bold());
    // The group title is compared letter for letter, including the text in parentheses.
    QCOMPARE(ui.gbRs485->title(), QStringLiteral("Network RS485 - 115200 Bauds, 9-bit with (ADDEN)"));
    QCOMPARE(ui.edRs485Address->minimum(), 0);
    QCOMPARE(ui.edRs485Address->maximum(), 255);
    QCOMPARE(ui.edRs485Address->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QCOMPARE(ui.edRs485Address->maximumWidth(), 60);
    // Only a lower bound is checked on the save button's width, so a wider button passes.
    QVERIFY(ui.btnRs485Save->minimumWidth() >= 120);
    QCOMPARE(ui.edUserTag->maxLength(), 31);
    // The help text names 1270 steps, the same top as each set box's maximum in checkBoxes.
    QCOMPARE(ui.lbEditHelp->text(),
             QStringLiteral("* Value read by the variable.<br>** Total steps for Quelt is 1270 steps, min=0, max=1270."));
}

// get is the box showing the value read and set the box for the target; only the one-shaft form's
// get box is read-only.
void checkBoxes(QDoubleSpinBox *get, QSpinBox *set, bool getReadOnly)
{
    QCOMPARE(get->styleSheet(), Yellow);
    QCOMPARE(set->styleSheet(), Yellow);
    QVERIFY(get->alignment() & Qt::AlignRight);
    QVERIFY(set->alignment() & Qt::AlignRight);
    // Read values show three decimals up to 999999.99, while the set box takes whole steps from 0
    // to 1270.
    QCOMPARE(get->decimals(), 3);
    QCOMPARE(get->maximum(), 999999.99);
    QCOMPARE(get->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QCOMPARE(get->isReadOnly(), getReadOnly);
    QCOMPARE(set->minimum(), 0);
    QCOMPARE(set->maximum(), 1270);
    QVERIFY(!set->isReadOnly());
}

} // namespace

class TstGaugeForm : public QObject
{
    Q_OBJECT

private slots:
    void twoShaftForm();
    void oneShaftForm();
    void valueBoxesRestartTheirFlash();
};

void TstGaugeForm::twoShaftForm()
{
    QDialog dialog;
    Ui_DevQuelt_v1_00_DevConfig ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("DevQuelt_v1_00_DevConfig"));
    // The table is the shared one plus the two-shaft objects: a group and a grid for each shaft.
    QList<FormObject> table = Common;
    table += {
        {"gbInner", "QGroupBox", "verticalLayout"},
        {"lbInnerValueRead", "QLabel", "gridLayout_6", 0, 0},
        {"edInnerGetData", "QDoubleSpinBox", "gridLayout_6", 0, 1},
        {"lbInnerValueWrite", "QLabel", "gridLayout_6", 1, 0},
        {"edInnerSetData", "QSpinBox", "gridLayout_6", 1, 1},
        {"gbOuter", "QGroupBox", "verticalLayout"},
        {"edOuterGetData", "QDoubleSpinBox", "gridLayout_7", 0, 1},
        {"edOuterSetData", "QSpinBox", "gridLayout_7", 1, 1},
    };
    // The third list names one-shaft objects that must be absent here. wrong collects one text per
    // mismatch, joined into the failure message.
    const QStringList wrong = FormCheck::check(&dialog, table, {"gbCommon", "edGetData", "edSetData", "lbValueRead"});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    checkShared(dialog, ui, QSize(800, 600));
    // Here the text begins with an asterisk; in the one-shaft form it begins with a space.
    QCOMPARE(ui.cbManual->text(), QStringLiteral("* Manual"));
    // Both shafts' get boxes stay writable here, unlike the one-shaft form's.
    checkBoxes(ui.edInnerGetData, ui.edInnerSetData, false);
    checkBoxes(ui.edOuterGetData, ui.edOuterSetData, false);
}

void TstGaugeForm::oneShaftForm()
{
    QDialog dialog;
    Ui_DevBrimmet_v1_00_DevConfig ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("DevBrimmet_v1_00_DevConfig"));
    QList<FormObject> table = Common;
    table += {
        {"gbCommon", "QGroupBox", "verticalLayout"},
        {"lbValueRead", "QLabel", "gridLayout_6", 0, 0},
        {"edGetData", "QDoubleSpinBox", "gridLayout_6", 0, 1},
        {"lbValueWrite", "QLabel", "gridLayout_6", 1, 0},
        {"edSetData", "QSpinBox", "gridLayout_6", 1, 1},
    };
    const QStringList wrong =
        FormCheck::check(&dialog, table, {"gbInner", "gbOuter", "edInnerGetData", "edOuterSetData"});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    checkShared(dialog, ui, QSize(800, 700));
    QCOMPARE(ui.cbManual->text(), QStringLiteral(" Manual"));
    checkBoxes(ui.edGetData, ui.edSetData, true);
}

// A value that changes again while its box still flashes from the last
// change flashes anew, however fast the changes come.
void TstGaugeForm::valueBoxesRestartTheirFlash()
{
    // These are the config windows themselves, not bare forms, because the flash comes from their
    // slots.
    DevQuelt_v1_00::DevConfig quelt;
    DevBrimmet_v1_00::DevConfig brimmet;
    auto *q = quelt.form();
    auto *b = brimmet.form();
    // Pairs each value box with the slot that shows a value in it. The lambdas capture both
    // windows by reference, and the windows outlive the loop.
    struct Box
    {
        QAbstractSpinBox *box;
        std::function<void(int)> show;
    };
    const QList<Box> boxes = {
        {q->edInnerGetData, [&](int v) { quelt.slotInnerValueVar(v); }},
        {q->edInnerSetData, [&](int v) { quelt.slotInnerValue(ushort(v)); }},
        {q->edOuterGetData, [&](int v) { quelt.slotOuterValueVar(v); }},
        {q->edOuterSetData, [&](int v) { quelt.slotOuterValue(ushort(v)); }},
        {b->edGetData, [&](int v) { brimmet.slotValueVar(v); }},
        {b->edSetData, [&](int v) { brimmet.slotValue(ushort(v)); }},
    };
    for (const Box &box : boxes) {
        // The first value starts a flash, which appears as a graphics effect on the box.
        box.show(3);
        // QPointer clears itself when the effect is deleted, so it shows whether the running flash
        // was replaced.
        QPointer<QGraphicsEffect> running = box.box->graphicsEffect();
        QVERIFY2(running, qPrintable(box.box->objectName()));
        box.show(7);
        // The second value, sent at once, must delete the running effect and install a new one.
        QVERIFY2(!running, qPrintable(box.box->objectName()));
        QVERIFY(box.box->graphicsEffect());
    }
}

QTEST_MAIN(TstGaugeForm)
#include "tst_gaugeform.moc"
