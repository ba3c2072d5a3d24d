// The Torvane window's generated form: every object in its place, the markers
// by kind (size, alignment, start state and text), the style sheet that colours
// them, the page shown after setupUi, and the picture shown unscaled.
#include "support/FormCheck.h"

#include "ui_DevTorvaneConfig.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Builds the generated Torvane dialog on a bare QDialog in each test and checks the result against
// fixed expectations. FormCheck::check compares the object tree with a table of names, classes and
// parents. Each Kind row drives the per-prefix checks on the QLineEdit markers that are direct
// children of the frame. Every test makes its own dialog and Ui object, so no test depends on
// another's state. Tests that render show the dialog, switch to the Edit page (index 1) and wait
// for it to be exposed before grabbing pixels.
struct Kind
{
    // The start of an object name that puts a marker in this kind, matched with startsWith, so an
    // earlier, shorter prefix in Kinds would swallow it.
    const char *prefix;
    // The exact widget size every marker of this kind must have after setupUi.
    QSize size;
    // Compared with ==, so a marker carrying an extra alignment flag fails.
    Qt::Alignment alignment;
    // The enabled state right after setupUi.
    bool enabled;
    // How many of the frame's direct-child markers carry this prefix. The column sums to
    // 3+12+3+15+20+9+4+4+2+6+1 = 79, the total that markersByKind checks first.
    int count;
};

// Longest prefix first: "disp_dme_" before "disp_", "led_lmkr_" before "led_".
const Kind Kinds[] = {
    {"disp_dme_", {83, 28}, Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter, true, 3},
    {"disp_", {93, 28}, Qt::AlignCenter, true, 12},
    {"led_lmkr_", {14, 16}, Qt::AlignCenter, false, 3},
    {"led_", {18, 10}, Qt::AlignCenter, false, 15},
    {"push_", {34, 21}, Qt::AlignCenter, false, 20},
    {"sel_", {25, 22}, Qt::AlignCenter, false, 9},
    {"enc2in_", {47, 47}, Qt::AlignHCenter | Qt::AlignTop, true, 4},
    {"enc2out_", {30, 30}, Qt::AlignCenter, true, 4},
    {"enc3_", {52, 52}, Qt::AlignCenter, true, 2},
    {"enc_", {52, 52}, Qt::AlignCenter, true, 6},
    {"sw_", {52, 52}, Qt::AlignCenter, true, 1},
};

// Returns the first row of Kinds whose prefix starts the name, or nullptr. For example,
// "disp_dme_nm" stops at the first row, while "disp_adf" passes it and matches "disp_". The
// pointers point into a static array, so they stay valid and can serve as hash keys.
const Kind *kindOf(const QString &name)
{
    for (const Kind &k : Kinds)
        if (name.startsWith(QLatin1String(k.prefix)))
            return &k;
    // A null result makes markersByKind fail with the object's name as the message.
    return nullptr;
}

} // namespace

// QTEST_MAIN runs each private slot as one test function, in declaration order.
class TstTorvaneForm : public QObject
{
    Q_OBJECT

private slots:
    void objectsInTheirPlaces();
    void markersByKind();
    void markersInCreationOrder();
    void styleSheetColoursTheMarkers();
    void pageThreeAfterSetup();
    void keepsAGivenName();
    void pictureIsNotScaled();
};

// Checks the object tree through the FormCheck table, then the fixed properties that the table
// cannot express: size, font, texts, tab setup and button placement.
void TstTorvaneForm::objectsInTheirPlaces()
{
    QDialog dialog;
    Ui_DevTorvane_v4_00_DevConfig ui;
    ui.setupUi(&dialog);
    // The trailing number pair appears only on items placed in grid layouts (gridLayout at 0,0 and
    // 1,0, gridLayout_2 at 0,0). Only two of the frame's markers are listed here; markersByKind
    // covers the rest.
    const QList<FormObject> table = {
        {"DevTorvane_v4_00_DevConfig", "QDialog", nullptr},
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
        {"frame", "QFrame", "tabEdit"},
        {"background", "QLabel", "frame"},
        {"push_ap_apr", "QLineEdit", "frame"},
        {"enc2out_nav2", "QLineEdit", "frame"},
        {"btnDebuggerStop", "QPushButton", "tabEdit"},
        {"btnDebuggerStartCounter", "QPushButton", "tabEdit"},
        {"tabInfo", "QWidget", "tabWidget"},
        {"tabEvent", "QWidget", "tabWidget"},
        {"gridLayout_2", "QGridLayout", "tabEvent"},
        {"luaEvent", "LuaWidgetEditor", "gridLayout_2", 0, 0},
    };
    // Names passed as the third argument to FormCheck::check alongside the table.
    const QStringList absent = {"push_ap_vs", "enc2in_adf", "led_lap_vs", "disp_dme", "tabMain", "cbManual"};
    const QStringList wrong = FormCheck::check(&dialog, table, absent);
    // Joining the mismatches with newlines puts all of them into one failure message.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    QCOMPARE(dialog.size(), QSize(716, 838));
    QCOMPARE(dialog.font().pointSize(), 9);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(ui.label->text(), QStringLiteral("UUID:"));
    QVERIFY(ui.label->font().bold());
    QCOMPARE(ui.label_3->text(), QStringLiteral("Firmware:"));
    QCOMPARE(ui.label_6->text(), QStringLiteral("Serial:"));
    // The value label starts out showing its own object name as its text.
    QCOMPARE(ui.lbDeviceUUID->text(), QStringLiteral("lbDeviceUUID"));
    QCOMPARE(ui.tabWidget->tabPosition(), QTabWidget::South);
    QCOMPARE(ui.tabWidget->count(), 4);
    const QStringList titles = {"1. DevConfig", "2. Edit", "3. Info", "4. Event"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(ui.tabWidget->tabText(i), titles.at(i));
    // tabEdit has no layout, so the frame and buttons keep the absolute geometries checked below.
    QVERIFY(!ui.tabEdit->layout());
    QCOMPARE(ui.frame->geometry(), QRect(0, 0, 461, 765));
    QCOMPARE(ui.frame->frameShape(), QFrame::StyledPanel);
    QCOMPARE(ui.frame->frameShadow(), QFrame::Raised);
    const QList<QPair<QPushButton *, QString>> buttons = {
        {ui.btnDebuggerStop, "Stop"}, {ui.btnDebuggerEnableAll, "Active ALL displays"},
        {ui.btnDebuggerDisableAll, "Disable ALL displays"}, {ui.btnDebuggerStartCounter, "Start counter"}};
    // Button i sits at y = 10 + 40*i (10, 50, 90, 130). Each is 31 high, which leaves a 9-pixel
    // gap between neighbours.
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i].first->geometry(), QRect(470, 10 + 40 * i, 211, 31));
        QCOMPARE(buttons[i].first->text(), buttons[i].second);
    }
}

// Checks every marker against its Kind row, then the start texts of a sample of markers.
void TstTorvaneForm::markersByKind()
{
    QDialog dialog;
    Ui_DevTorvane_v4_00_DevConfig ui;
    ui.setupUi(&dialog);
    // FindDirectChildrenOnly keeps any QLineEdit nested deeper than the frame out of the count of
    // 79.
    const QList<QLineEdit *> markers = ui.frame->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(markers.size(), 79);
    QHash<const Kind *, int> counts;
    for (QLineEdit *m : markers) {
        const Kind *kind = kindOf(m->objectName());
        // An unmatched name fails the test here, with the name as the message, before kind is
        // dereferenced.
        QVERIFY2(kind, qPrintable(m->objectName()));
        ++counts[kind];
        QCOMPARE(m->size(), kind->size);
        QCOMPARE(m->alignment(), kind->alignment);
        QCOMPARE(m->isEnabled(), kind->enabled);
        // Read-only applies to every kind, so it has no column in Kinds.
        QVERIFY(m->isReadOnly());
    }
    // counts.value returns 0 for a kind that was never seen, so a kind missing from the form fails
    // here as well.
    for (const Kind &k : Kinds)
        QCOMPARE(counts.value(&k), k.count);

    // Start texts: counts "0", lamps empty, displays their samples.
    QCOMPARE(ui.push_aud_com1->text(), QStringLiteral("0"));
    QCOMPARE(ui.sel_pwr_ap->text(), QStringLiteral("0"));
    QCOMPARE(ui.enc2in_nav1->text(), QStringLiteral("0"));
    QCOMPARE(ui.sw_xpdr->text(), QStringLiteral("0"));
    QCOMPARE(ui.led_lmkr_o->text(), QString());
    QCOMPARE(ui.led_lap_alt->text(), QString());
    QCOMPARE(ui.background->text(), QString());
    const QList<QPair<QLineEdit *, QString>> samples = {
        {ui.disp_com1_act, "888.88"}, {ui.disp_nav2_stby, "888.88"}, {ui.disp_dme_nm, "888"},
        {ui.disp_dme_kt, "888"}, {ui.disp_dme_min, "88"}, {ui.disp_adf, "8888.8"}, {ui.disp_xpdr, "8888"},
        {ui.disp_ap_alt, "88888"}, {ui.disp_ap_vs, "-8888"}};
    for (const auto &[marker, text] : samples)
        QCOMPARE(marker->text(), text);
}

// children() lists the frame's children in creation order, and later siblings paint over earlier
// ones, so the order shows what lies on top.
void TstTorvaneForm::markersInCreationOrder()
{
    QDialog dialog;
    Ui_DevTorvane_v4_00_DevConfig ui;
    ui.setupUi(&dialog);
    const QObjectList children = ui.frame->children();
    // The background must come first so that every marker is drawn above the picture.
    QCOMPARE(children.first(), ui.background);
    // Where markers overlap, the later one lies on top: each outer knob's
    // marker inside its inner knob's.
    const auto index = [&](QObject *o) { return children.indexOf(o); };
    QVERIFY(index(ui.enc2out_com1) > index(ui.enc2in_com1));
    QVERIFY(index(ui.enc2out_nav2) > index(ui.enc2in_nav2));
    // childAt returns the topmost child under the point, so finding the outer marker at its own
    // centre shows it covers the inner one there.
    QCOMPARE(ui.frame->childAt(ui.enc2out_com1->geometry().center()), ui.enc2out_com1);
    // Places of a few, one per row of the table.
    const QList<QPair<QLineEdit *, QPoint>> places = {
        {ui.push_aud_com1, {64, 51}}, {ui.push_aud_adf, {347, 51}}, {ui.push_nav2_swap, {328, 279}},
        {ui.push_ap_act, {34, 724}}, {ui.sel_pwr_adf, {20, 467}}, {ui.disp_ap_vs, {216, 655}},
        {ui.enc3_ap_alt, {375, 668}}, {ui.led_lmkr_i, {396, 61}}, {ui.led_laud_mkr, {308, 32}},
        {ui.led_lap_act, {42, 705}}, {ui.led_lap_alt, {302, 704}}, {ui.led_xpdr_ident, {127, 540}},
        {ui.enc2out_nav1, {390, 165}}};
    // pos() is relative to the frame, the markers' parent.
    for (const auto &[marker, place] : places)
        QCOMPARE(marker->pos(), place);
}

// Pins the frame's style sheet by length, start, end and rule joins, then samples the rendered
// colour of markers in different states.
void TstTorvaneForm::styleSheetColoursTheMarkers()
{
    QDialog dialog;
    Ui_DevTorvane_v4_00_DevConfig ui;
    ui.setupUi(&dialog);
    const QString style = ui.frame->styleSheet();
    // The exact length makes any edit to the sheet fail, even one that keeps its first and last
    // rules.
    QCOMPARE(style.size(), 2468);
    QVERIFY(style.startsWith(QStringLiteral("QLineEdit[objectName^=\"sel_\"] {\n  border-radius: 4px;\n")));
    QVERIFY(style.endsWith(QStringLiteral("  font: 18pt  'LCD_MONO';\n  font-weight:normal;\n}\n")));
    // Each of the 13 joins starts a new QLineEdit rule. Together with the first rule, the sheet
    // holds at least 14 rules beginning with QLineEdit.
    QCOMPARE(style.count(QStringLiteral("}\n\nQLineEdit")), 13);

    dialog.show();
    ui.tabWidget->setCurrentIndex(1);
    // Without exposure, the grab below could sample a page that was never shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Inside the frame, left of the text.
    const auto colourOf = [](QWidget *w) {
        // grab renders only this widget, so neighbouring markers cannot colour the sample.
        const QImage shot = w->grab().toImage();
        // For a 28-high display such as disp_adf, this samples the pixel at (4, 14).
        return shot.pixelColor(4, shot.height() / 2);
    };
    // Lamps and keys: pink-red while disabled, green once enabled.
    QCOMPARE(colourOf(ui.led_lap_apr), QColor(255, 85, 127));
    // The same lamp's colour changes with nothing but its enabled state, so the sheet must select
    // on that state.
    ui.led_lap_apr->setEnabled(true);
    QCOMPARE(colourOf(ui.led_lap_apr), QColor(0, 255, 127));
    // An outer knob: pale while its push is released.
    ui.enc2out_com2->setEnabled(false);
    QCOMPARE(colourOf(ui.enc2out_com2).rgb(), QColor(242, 228, 247).rgb());
    // disp_adf is enabled from setupUi. Masking with 0xFFFFFF compares red, green and blue only.
    QCOMPARE(colourOf(ui.disp_adf).rgb() & 0xFFFFFF, QColor(32, 32, 32).rgb() & 0xFFFFFF);
}

// setupUi leaves the fourth tab (index 3, Event) current. Tests that need the marker page switch
// to index 1 themselves.
void TstTorvaneForm::pageThreeAfterSetup()
{
    QDialog dialog;
    Ui_DevTorvane_v4_00_DevConfig ui;
    ui.setupUi(&dialog);
    QCOMPARE(ui.tabWidget->currentIndex(), 3);
    QCOMPARE(ui.tabWidget->currentWidget(), ui.tabEvent);
}

// The first table row shows that setupUi names an unnamed dialog. A name set beforehand must
// survive setupUi.
void TstTorvaneForm::keepsAGivenName()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("mine"));
    Ui_DevTorvane_v4_00_DevConfig ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("mine"));
}

// The picture matches the frame's 461 by 765 size exactly. Scaled contents is off, and the page
// has no layout.
void TstTorvaneForm::pictureIsNotScaled()
{
    QDialog dialog;
    Ui_DevTorvane_v4_00_DevConfig ui;
    ui.setupUi(&dialog);
    const QPixmap picture = ui.background->pixmap();
    QCOMPARE(picture.size(), QSize(461, 765));
    QVERIFY(picture.hasAlphaChannel());
    QVERIFY(!ui.background->hasScaledContents());
    // One size is larger than the picture and one is smaller. The first pass resizes before
    // showing; the second resizes a dialog that is already shown.
    for (const QSize size : {QSize(1200, 1000), QSize(500, 400)}) {
        dialog.resize(size);
        dialog.show();
        ui.tabWidget->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Neither enlarging nor shrinking the dialog may move or stretch the frame, the background
        // or a marker.
        QCOMPARE(ui.frame->geometry(), QRect(0, 0, 461, 765));
        QCOMPARE(ui.background->geometry(), QRect(0, 0, 461, 765));
        QCOMPARE(ui.disp_com1_act->geometry(), QRect(32, 108, 93, 28));
        // The picture as painted, pixel for pixel, at the page's top-left.
        const QImage shown = ui.background->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage painted = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        // The last point lies 6 pixels left of and 5 above the far corner of the 461 by 765
        // picture.
        for (const QPoint p : {QPoint(5, 5), QPoint(230, 20), QPoint(100, 500), QPoint(455, 760)})
            QCOMPARE(shown.pixel(p) & 0xFFFFFF, painted.pixel(p) & 0xFFFFFF);
    }
}

// Creates the application object that the widgets need, then runs every test slot.
QTEST_MAIN(TstTorvaneForm)
#include "tst_torvaneform.moc"
