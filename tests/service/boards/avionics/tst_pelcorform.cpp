// The Pelcor window's form and its markers without a board: the objects where
// the form places them, the 162 boxes by prefix and unit, the pictures and the
// style sheet, the captions, and how the markers take board events.
#include "support/FormCheck.h"

#include "resources/FontSubstitutes.h"
#include "service/boards/avionics/PelcorDevConfig.h"

#include "ui_PelcorDevConfig.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

using namespace DevPelcor_v1_00;

namespace {

// Returns every QLineEdit below the widget at any depth, because findChildren searches recursively
// by default; the window's markers are all QLineEdits, so this is how the tests reach them.
QList<QLineEdit *> boxesUnder(QWidget *widget)
{
    return widget->findChildren<QLineEdit *>();
}

// The boxes of a unit: those under its frame, without the nested unit frames.
QList<QLineEdit *> unitBoxes(QWidget *frame, QList<QWidget *> nested = {})
{
    QList<QLineEdit *> out;
    // A box is dropped when any nested frame is its ancestor. For example, frame_adf sits inside
    // frame_fd, so passing it as nested counts the ADF boxes only for frame_adf.
    for (QLineEdit *box : boxesUnder(frame)) {
        bool inNested = false;
        for (QWidget *n : nested)
            inNested = inNested || n->isAncestorOf(box);
        // The sel_fd_cfg boxes belong to the option list inside frame_fd and never to a unit, so
        // they are left out. Other sel_ boxes such as sel_adf_pwr still count for their unit.
        if (!inNested && !box->objectName().startsWith(QLatin1String("sel_fd_cfg")))
            out << box;
    }
    return out;
}

QMap<QString, int> byPrefix(const QList<QLineEdit *> &boxes)
{
    QMap<QString, int> counts;
    for (QLineEdit *box : boxes)
        ++counts[box->objectName().section(QLatin1Char('_'), 0, 0) + QLatin1Char('_')];
    return counts;
}

int stackIndex(QWidget *w)
{
    // Qt keeps siblings in paint order in their parent's children list, and later entries are
    // drawn on top. A higher index therefore means higher in the stack. The widget must have a
    // parent.
    return w->parent()->children().indexOf(w);
}

} // namespace

class TstPelcorForm : public QObject
{
    Q_OBJECT

private slots:
    // The substitutes are installed once, before any window exists, so the form's fonts and the
    // lookups in fontsResolveToPackagedOnes resolve to the packaged families.
    void initTestCase() { FontSubstitutes::install(); }
    // Each test gets a fresh window, so shown frames, counted presses and lit markers never carry
    // over. ui belongs to that window and is valid only while m_window lives.
    void init() { m_window = std::make_unique<DevConfig>(); ui = m_window->form(); }
    // Destroying the window here also ends the form that ui points into. The next init sets ui
    // again.
    void cleanup() { m_window.reset(); }

    void objectsInTheirPlaces();
    void boxesByPrefixAndUnit();
    void boxGeometry();
    void stackingOrder();
    void picturesAndStyle();
    void captionsAndStartPage();
    void optionTextsFitTheirList();
    void namedDialogKeepsItsName();
    void fontsResolveToPackagedOnes();
    void framesHiddenUntilTheBoardReports();
    void markersCountPressesAndSumSteps();
    void lampsAndDisplays();
    void noBoardMeansNothingHappens();

private:
    std::unique_ptr<DevConfig> m_window;
    // Not owned; it points into m_window's form and dangles between cleanup and the next init.
    Ui_DevPelcor_v1_00_DevConfig *ui = nullptr;
};

void TstPelcorForm::objectsInTheirPlaces()
{
    // Each row gives an object's name, its expected class and the object or layout that holds it.
    // Rows inside a grid layout also give the row and column it must occupy.
    const QList<FormObject> table = {
        {"DevPelcor_v1_00_DevConfig", "QDialog", nullptr},
        {"gridLayout", "QGridLayout", "DevPelcor_v1_00_DevConfig"},
        {"horizontalLayout", "QHBoxLayout", "gridLayout", 0, 0},
        {"tabWidget", "QTabWidget", "gridLayout", 1, 0},
        {"label", "QLabel", "horizontalLayout"},
        {"lbDeviceUUID", "QLabel", "horizontalLayout"},
        {"line_2", "QFrame", "horizontalLayout"},
        {"label_3", "QLabel", "horizontalLayout"},
        {"lbDeviceDate", "QLabel", "horizontalLayout"},
        {"line_3", "QFrame", "horizontalLayout"},
        {"label_6", "QLabel", "horizontalLayout"},
        {"lbDeviceSerial", "QLabel", "horizontalLayout"},
        {"tabDevConfig", "QWidget", "tabWidget"},
        {"horizontalLayout_2", "QHBoxLayout", "tabDevConfig"},
        {"verticalLayout", "QVBoxLayout", "horizontalLayout_2"},
        {"widgetEthLocal", "WidgetEthLocal", "verticalLayout"},
        {"widgetEthRemote", "WidgetEthRemote", "verticalLayout"},
        {"verticalLayout_2", "QVBoxLayout", "horizontalLayout_2"},
        {"widgetTagUser", "WidgetTagUser", "verticalLayout_2"},
        {"tabEdit", "QWidget", "tabWidget"},
        {"groupBox", "QGroupBox", "tabEdit"},
        {"verticalLayout_5", "QVBoxLayout", "groupBox"},
        {"btnDebuggerStop", "QPushButton", "verticalLayout_5"},
        {"btnDebuggerEnableAll", "QPushButton", "verticalLayout_5"},
        {"btnDebuggerStartCounter", "QPushButton", "verticalLayout_5"},
        {"btnDebuggerDisableAll", "QPushButton", "verticalLayout_5"},
        {"frame_ap", "QFrame", "tabEdit"},
        {"image_ap", "QLabel", "frame_ap"},
        {"frame_fd", "QFrame", "tabEdit"},
        {"image_fd", "QLabel", "frame_fd"},
        {"layoutWidget", "QWidget", "frame_fd"},
        {"grid_configurations", "QGridLayout", "layoutWidget"},
        {"text_fd_configurations", "QLabel", "grid_configurations", 0, 1},
        {"sel_fd_cfg01", "QLineEdit", "grid_configurations", 1, 0},
        {"text_fd_cfg01", "QLabel", "grid_configurations", 1, 1},
        {"sel_fd_cfg05", "QLineEdit", "grid_configurations", 5, 0},
        {"text_fd_cfg05", "QLabel", "grid_configurations", 5, 1},
        {"sel_fd_cfg08", "QLineEdit", "grid_configurations", 8, 0},
        {"text_fd_cfg08", "QLabel", "grid_configurations", 8, 1},
        {"frame_adf", "QFrame", "frame_fd"},
        {"image_adf", "QLabel", "frame_adf"},
        {"frame_fd_ap", "QFrame", "frame_fd"},
        {"push_fd_ap01", "QLineEdit", "frame_fd_ap"},
        {"enc2in_fd_alt_inner", "QLineEdit", "frame_fd_ap"},
        {"frame_audio", "QFrame", "tabEdit"},
        {"image_audio", "QLabel", "frame_audio"},
        {"tabInfo", "QWidget", "tabWidget"},
        {"tabEvent", "QWidget", "tabWidget"},
        {"gridLayout_2", "QGridLayout", "tabEvent"},
        {"luaEvent", "LuaWidgetEditor", "gridLayout_2", 0, 0},
    };
    // Every entry of the returned list goes on its own line of the failure message, so one run
    // reports all misplaced objects.
    const QStringList wrong = FormCheck::check(m_window.get(), table, {QStringLiteral("image_fd_ap")});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    // The Info page is built empty, without even a layout.
    QVERIFY(ui->tabInfo->children().isEmpty());
    // The page order is fixed: captionsAndStartPage checks captions by these indices, and
    // setCurrentTab(2) in noBoardMeansNothingHappens relies on Info being at 2.
    QCOMPARE(ui->tabWidget->indexOf(ui->tabDevConfig), 0);
    QCOMPARE(ui->tabWidget->indexOf(ui->tabEdit), 1);
    QCOMPARE(ui->tabWidget->indexOf(ui->tabInfo), 2);
    QCOMPARE(ui->tabWidget->indexOf(ui->tabEvent), 3);
    // Each rectangle is x, y, width and height in the parent's coordinates. image_audio fills
    // frame_audio but is 696 tall against the frame's 697.
    const QList<QPair<QWidget *, QRect>> frames = {
        {ui->groupBox, {10, 10, 191, 151}},   {ui->frame_ap, {370, 10, 831, 147}},
        {ui->frame_fd, {10, 170, 1064, 696}}, {ui->layoutWidget, {290, 110, 276, 272}},
        {ui->frame_adf, {300, 450, 601, 127}}, {ui->frame_fd_ap, {10, 336, 111, 351}},
        {ui->frame_audio, {1080, 170, 122, 697}}, {ui->image_audio, {0, 0, 122, 696}},
    };
    // The comparison is exact, and a failure names the widget.
    for (const auto &[widget, rect] : frames)
        QVERIFY2(widget->geometry() == rect, qPrintable(widget->objectName()));
    // All five unit frames share the same raised, styled panel look.
    for (QFrame *frame : {ui->frame_fd, ui->frame_ap, ui->frame_audio, ui->frame_adf, ui->frame_fd_ap}) {
        QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
        QCOMPARE(frame->frameShadow(), QFrame::Raised);
    }
}

void TstPelcorForm::boxesByPrefixAndUnit()
{
    const QList<QLineEdit *> all = boxesUnder(ui->tabEdit);
    // 162 is the sum of the counts below: frame_fd 59, audio 46, autopilot 38, ADF 11, and the 8
    // option boxes.
    QCOMPARE(all.size(), 162);
    using Counts = QMap<QString, int>;
    // frame_fd is counted without frame_adf and without the option list. frame_fd_ap is not
    // excluded, so its keys fall in these totals: 45+4+5+5 = 59.
    QCOMPARE(byPrefix(unitBoxes(ui->frame_fd, {ui->frame_adf})),
             (Counts{{"push_", 45}, {"enc_", 4}, {"enc2in_", 5}, {"enc2out_", 5}}));
    // Audio has 23+21+1+1 = 46 boxes and the autopilot 18+15+5 = 38; the ADF panel below has
    // 6+1+1+1+2 = 11.
    QCOMPARE(byPrefix(unitBoxes(ui->frame_audio)), (Counts{{"push_", 23}, {"led_", 21}, {"enc2in_", 1}, {"enc2out_", 1}}));
    QCOMPARE(byPrefix(unitBoxes(ui->frame_ap)), (Counts{{"push_", 18}, {"led_", 15}, {"enc_", 5}}));
    QCOMPARE(byPrefix(unitBoxes(ui->frame_adf)),
             (Counts{{"push_", 6}, {"sel_", 1}, {"enc2in_", 1}, {"enc2out_", 1}, {"disp_", 2}}));
    // These are the option list's boxes, the ones unitBoxes leaves out of frame_fd.
    QCOMPARE(boxesUnder(ui->layoutWidget).size(), 8);

    // Every box is one marker of the window, and every marker one box.
    QStringList markers = DevConfig::inputMarkers() + DevConfig::encoderMarkers() + DevConfig::outputMarkers()
                        + DevConfig::displayMarkers();
    // The input, encoder and output lists must match the class's count constants; the display list
    // has no such constant checked here.
    QCOMPARE(DevConfig::inputMarkers().size(), DevConfig::InputCount);
    QCOMPARE(DevConfig::encoderMarkers().size(), DevConfig::EncoderCount);
    QCOMPARE(DevConfig::outputMarkers().size(), DevConfig::OutputCount);
    QStringList names;
    for (QLineEdit *box : all)
        names << box->objectName();
    // Sorting makes the comparison ignore order but not duplicates: a marker listed twice would
    // make the two lists differ in size.
    markers.sort();
    names.sort();
    QCOMPARE(markers, names);

    for (QLineEdit *box : all) {
        const QString n = box->objectName();
        // Every box is read-only. No box uses the sw_ prefix, even though the style sheet has an
        // sw_ rule.
        QVERIFY2(box->isReadOnly(), qPrintable(n));
        QVERIFY2(!n.startsWith(QLatin1String("sw_")), qPrintable(n));
        const bool startsDisabled = n.startsWith(QLatin1String("push_")) || n.startsWith(QLatin1String("led_"))
                                 || n.startsWith(QLatin1String("sel_"));
        // push_, led_ and sel_ boxes start disabled, which draws them red; every other kind starts
        // enabled.
        QVERIFY2(box->isEnabled() != startsDisabled, qPrintable(n));
        // For example, enc2in_fd_nav_inner must be centred across and aligned to the top, while
        // enc_fd_hdg_simple must be centred both ways.
        const Qt::Alignment align = n.startsWith(QLatin1String("enc2in_")) ? (Qt::AlignHCenter | Qt::AlignTop)
                                                                           : Qt::Alignment(Qt::AlignCenter);
        QVERIFY2(box->alignment() == align, qPrintable(n));
    }
    // Read-only boxes ignore typed keys. Only the knob box's text is checked afterwards, and it
    // must still read "0".
    QTest::keyClicks(ui->push_fd_sk01, QStringLiteral("12"));
    QTest::keyClicks(ui->enc_fd_hdg_simple, QStringLiteral("12"));
    QCOMPARE(ui->enc_fd_hdg_simple->text(), QStringLiteral("0"));
}

void TstPelcorForm::boxGeometry()
{
    // The rows the form's layout fixes, and the size of every kind.
    const QList<QPair<const char *, QRect>> rects = {
        {"push_fd_sk01", {175, 638, 40, 30}},      {"push_fd_sk12", {857, 638, 40, 30}},
        {"push_fd_sw01", {71, 74, 40, 30}},        {"push_fd_sw02", {953, 74, 40, 30}},
        {"push_fd_ac01", {953, 468, 40, 30}},      {"push_fd_ac03", {953, 549, 40, 30}},
        {"push_fd_ac05", {1006, 509, 40, 30}},     {"push_fd_ap01", {8, 9, 40, 30}},
        {"push_fd_ap06", {8, 213, 40, 30}},        {"push_fd_ap09", {61, 91, 40, 30}},
        {"enc2in_fd_nav_inner", {42, 133, 46, 46}}, {"enc2out_fd_nav_outer", {42, 150, 30, 30}},
        {"push_fd_enc_nav", {26, 172, 25, 25}},    {"enc_fd_joy_simple", {983, 386, 30, 30}},
        {"push_fd_joy_up", {985, 362, 25, 25}},    {"push_fd_joy_down", {985, 415, 25, 25}},
        {"push_fd_joy_left", {959, 388, 25, 25}},  {"push_fd_joy_right", {1012, 388, 25, 25}},
        {"push_fd_joy_center", {1012, 415, 25, 25}}, {"push_audio_sw01", {16, 39, 38, 28}},
        {"push_audio_sw11", {16, 492, 38, 28}},    {"push_audio_sw12", {69, 39, 38, 28}},
        {"push_audio_sw19", {69, 359, 38, 28}},    {"push_audio_sw20", {69, 447, 38, 28}},
        {"push_audio_sw21", {69, 492, 38, 28}},    {"led_audio_sw07", {28, 303, 14, 10}},
        {"led_audio_sw20", {82, 436, 14, 10}},     {"push_ap_sw01", {51, 13, 37, 27}},
        {"led_ap_sw01", {89, 16, 11, 20}},         {"push_ap_sw09", {51, 81, 37, 27}},
        {"push_ap_sw14", {657, 108, 37, 27}},      {"disp_adf_use", {145, 21, 151, 40}},
        {"disp_adf_stby", {302, 21, 151, 40}},     {"push_adf_sel01", {164, 80, 40, 24}},
        {"push_adf_sel05", {398, 80, 40, 24}},     {"push_audio_sw22", {42, 540, 38, 38}},
        {"enc_ap_alt_simple", {450, 44, 27, 101}}, {"sel_adf_pwr", {50, 27, 28, 28}},
    };
    // findChild also searches recursively, so boxes inside nested frames are found. A missing name
    // gives null and fails with that name.
    for (const auto &[name, rect] : rects) {
        QLineEdit *box = ui->tabEdit->findChild<QLineEdit *>(QLatin1String(name));
        QVERIFY2(box && box->geometry() == rect, name);
    }
    // A right-column audio row has no key at y 403.
    for (QLineEdit *box : unitBoxes(ui->frame_audio))
        QVERIFY2(!(box->x() == 69 && box->y() == 403), qPrintable(box->objectName()));
    // The fifth autopilot key has two lamps, each 20 wide and 11 tall, one on each side of the
    // key.
    QCOMPARE(ui->led_ap_sw05e->size(), QSize(20, 11));
    QCOMPARE(ui->led_ap_sw05d->size(), QSize(20, 11));
    QVERIFY(ui->led_ap_sw05e->x() < ui->push_ap_sw05->x() && ui->led_ap_sw05d->x() > ui->push_ap_sw05->x());
    // boxesUnder does not exclude nested frames, so the ADF and bezel-autopilot knobs are checked
    // here as well.
    for (QLineEdit *box : boxesUnder(ui->frame_fd)) {
        const QString n = box->objectName();
        if (n.startsWith(QLatin1String("enc2out_"))) {
            // The inner knob's name comes from the outer's by swapping prefix and suffix:
            // enc2out_fd_nav_outer leads to enc2in_fd_nav_inner.
            QLineEdit *inner = ui->tabEdit->findChild<QLineEdit *>(
                QString(n).replace(QLatin1String("enc2out_"), QLatin1String("enc2in_")).replace(QLatin1String("_outer"), QLatin1String("_inner")));
            QVERIFY2(inner, qPrintable(n));
            QCOMPARE(box->size(), QSize(30, 30));
            // With inner at (42, 133) and outer at (42, 150), the x difference is 0 and the y
            // difference 17, both within the allowed pairs.
            QVERIFY2(box->x() == inner->x() || box->x() == inner->x() - 1, qPrintable(n));
            QVERIFY2(box->y() - inner->y() == 16 || box->y() - inner->y() == 17, qPrintable(n));
        } else if (n.startsWith(QLatin1String("enc2in_"))) {
            QCOMPARE(box->size(), QSize(46, 46));
        }
    }
    // Equal minimum and maximum sizes pin the option box at 25 by 25 whatever its grid layout
    // offers.
    QCOMPARE(ui->sel_fd_cfg03->minimumSize(), QSize(25, 25));
    QCOMPARE(ui->sel_fd_cfg03->maximumSize(), QSize(25, 25));
}

void TstPelcorForm::stackingOrder()
{
    // The picture lies lowest; an outer knob lies above its inner knob, and
    // the knob's push above both.
    for (QLabel *image : {ui->image_fd, ui->image_audio, ui->image_ap, ui->image_adf})
        QCOMPARE(stackIndex(image), 0);
    // Each triple lists the inner knob, the outer knob and the knob's push, in that order.
    const QList<std::array<QWidget *, 3>> duals = {
        {ui->enc2in_fd_nav_inner, ui->enc2out_fd_nav_outer, ui->push_fd_enc_nav},
        {ui->enc2in_fd_com_inner, ui->enc2out_fd_com_outer, ui->push_fd_enc_com},
        {ui->enc2in_fd_crs_inner, ui->enc2out_fd_crs_outer, ui->push_fd_enc_crs},
        {ui->enc2in_fd_fms_inner, ui->enc2out_fd_fms_outer, ui->push_fd_enc_fms},
        {ui->enc2in_fd_alt_inner, ui->enc2out_fd_alt_outer, ui->push_fd_enc_alt},
        {ui->enc2in_audio_inner, ui->enc2out_audio_outer, ui->push_audio_enc},
        {ui->enc2in_adf_inner, ui->enc2out_adf_outer, ui->push_adf_enc},
    };
    // The order must be strict: outer above inner, and push above outer.
    for (const auto &[inner, outer, push] : duals) {
        QVERIFY2(stackIndex(outer) > stackIndex(inner), qPrintable(outer->objectName()));
        QVERIFY2(stackIndex(push) > stackIndex(outer), qPrintable(push->objectName()));
    }
    // The ADF panel and the bezel's autopilot keys lie over the bezel's picture.
    QVERIFY(stackIndex(ui->frame_adf) > stackIndex(ui->image_fd));
    // The bezel's autopilot keys must be the last child of frame_fd, so they are drawn above
    // everything in it.
    QCOMPARE(stackIndex(ui->frame_fd_ap), ui->frame_fd->children().size() - 1);
}

void TstPelcorForm::picturesAndStyle()
{
    // Each picture has the size of its frame from objectsInTheirPlaces, except that the audio
    // picture is 697 tall while its label is 696.
    const QList<QPair<QLabel *, QSize>> pictures = {
        {ui->image_fd, {1064, 696}}, {ui->image_audio, {122, 697}}, {ui->image_ap, {831, 147}}, {ui->image_adf, {601, 127}}};
    for (const auto &[label, size] : pictures) {
        // The resource name comes from the label's name after "image_": image_fd gives
        // :/Resources/pelcor/pelcor_fd.png.
        const QString resource = QStringLiteral(":/Resources/pelcor/pelcor_%1.png")
                                     .arg(label->objectName().mid(QStringLiteral("image_").size()));
        QCOMPARE(QPixmap(resource).size(), size);
        // The label shows the picture at its own size and carries no text.
        QCOMPARE(label->pixmap().size(), size);
        QVERIFY(label->text().isEmpty());
    }

    // One style sheet is shared by three frames and pinned by its exact length. The ADF panel, the
    // bezel keys and the option list have none and take the rules of their enclosing frame, since
    // style sheets cascade to children.
    const QString style = ui->frame_fd->styleSheet();
    QCOMPARE(style.size(), 2644);
    QCOMPARE(ui->frame_audio->styleSheet(), style);
    QCOMPARE(ui->frame_ap->styleSheet(), style);
    for (QWidget *inherits : {static_cast<QWidget *>(ui->frame_adf), static_cast<QWidget *>(ui->frame_fd_ap), ui->layoutWidget})
        QVERIFY2(inherits->styleSheet().isEmpty(), qPrintable(inherits->objectName()));
    // A separator is a blank line, a comment of 50 dashes, then a blank line. Seven separators and
    // thirteen rule openings fix how the sheet is laid out.
    const QString separator = QStringLiteral("\n\n/*") + QString(50, QLatin1Char('-')) + QStringLiteral("*/\n\n");
    QCOMPARE(style.count(separator), 7);
    QVERIFY(style.startsWith(QStringLiteral("QLineEdit[objectName^=\"sel_\"] {\n  border-radius: 4px;\n")));
    QVERIFY(style.endsWith(QStringLiteral("  font: 24pt  'LCD_MONO';\n  font-weight:normal;\n}\n")));
    QCOMPARE(style.count(QStringLiteral(" {\n")), 13);
    QVERIFY(style.contains(QStringLiteral("QLineEdit[objectName^=\"sw_\"] {\n  border-radius: 26px;")));
    QVERIFY(style.contains(QStringLiteral("QLineEdit[objectName^=\"enc2out_\"]:disabled {\n  background-color: rgb(242, 228, 247);\n  border-color: gray;\n  color: black;\n}\n")));

    // Disabled markers are drawn red, enabled ones green (their pixels in the window).
    m_window->show();
    // frame_fd starts hidden, so it must be shown for its boxes to be painted.
    ui->frame_fd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // grab renders the box by itself. The pixel is taken at mid-width, 4 down, for example at (20,
    // 4) on the 40-wide push_fd_sk01.
    const auto fill = [](QLineEdit *box) { return box->grab().toImage().pixelColor(box->width() / 2, 4); };
    QCOMPARE(fill(ui->push_fd_sk01), QColor(255, 85, 127));
    // Enabling the box selects the other style rule, so the same pixel turns from red to green.
    ui->push_fd_sk01->setEnabled(true);
    QCOMPARE(fill(ui->push_fd_sk01), QColor(0, 255, 127));
    // The display takes the family, size and weight from the sheet's last rule.
    QCOMPARE(ui->disp_adf_use->font().family(), QStringLiteral("LCD_MONO"));
    QCOMPARE(ui->disp_adf_use->font().pointSize(), 24);
    QVERIFY(!ui->disp_adf_use->font().bold() && !ui->disp_adf_use->font().italic());
}

void TstPelcorForm::captionsAndStartPage()
{
    // Without a board the title stays the form's default.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Dialog"));
    // The window opens on Edit, the second page, with the tabs along the bottom.
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QCOMPARE(ui->tabWidget->tabPosition(), QTabWidget::South);
    const QStringList pages = {"1. DevConfig", "2. Edit", "3. Info", "4. Event"};
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(ui->tabWidget->tabText(i), pages.at(i));
    QCOMPARE(ui->text_fd_configurations->text(), QStringLiteral("[ Configurations ]"));
    QCOMPARE(ui->text_fd_cfg01->text(), QStringLiteral("1. (PFD) Primary Flight Deck Pilot."));
    QCOMPARE(ui->text_fd_cfg08->text(), QStringLiteral("8. AP Mode G58"));
    QCOMPARE(ui->groupBox->title(), QStringLiteral("Tests"));
    QCOMPARE(ui->btnDebuggerEnableAll->text(), QStringLiteral("Active ALL displays"));
    QCOMPARE(ui->btnDebuggerDisableAll->text(), QStringLiteral("Disable ALL displays"));
    QCOMPARE(ui->label->text(), QStringLiteral("UUID:"));
    QCOMPARE(ui->lbDeviceSerial->text(), QStringLiteral("lbDeviceSerial"));
    // Starting captions depend on prefix: lamps are empty, displays read "8888.8", and every other
    // box reads "0".
    for (QLineEdit *box : boxesUnder(ui->tabEdit)) {
        const QString n = box->objectName();
        const QString caption = n.startsWith(QLatin1String("led_")) ? QString()
                              : n.startsWith(QLatin1String("disp_")) ? QStringLiteral("8888.8")
                                                                    : QStringLiteral("0");
        QVERIFY2(box->text() == caption, qPrintable(n));
    }
    // The option heading is yellow and bold; disabled option texts are grey at 12 points.
    QCOMPARE(ui->text_fd_configurations->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 127));
    QCOMPARE(ui->text_fd_cfg02->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(120, 120, 120));
    QCOMPARE(ui->text_fd_cfg02->font().pointSize(), 12);
    QVERIFY(ui->text_fd_configurations->font().bold());
}

// The option list over the bezel's screen keeps the size it is given: every
// option's text fits its label, none is cut.
void TstPelcorForm::optionTextsFitTheirList()
{
    // Showing the window lets the option list's layout run, so each label has its final geometry
    // before its width is measured.
    m_window->show();
    ui->frame_fd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(ui->layoutWidget->geometry(), QRect(290, 110, 276, 272));
    for (int n = 1; n <= 8; ++n) {
        // The number is padded to two digits, so n = 1 gives text_fd_cfg01.
        auto *text = ui->layoutWidget->findChild<QLabel *>(QStringLiteral("text_fd_cfg%1").arg(n, 2, 10, QLatin1Char('0')));
        QVERIFY(text);
        QCOMPARE(text->font().pointSize(), 12);
        // The text's width in pixels, in the label's own font, must fit the label's contents
        // rectangle; a failure prints the text.
        QVERIFY2(text->fontMetrics().horizontalAdvance(text->text()) <= text->contentsRect().width(),
                 qPrintable(text->text()));
        // The label's right edge must also stay inside the list's 276-pixel width.
        QVERIFY(text->geometry().right() < ui->layoutWidget->width());
    }
}

void TstPelcorForm::namedDialogKeepsItsName()
{
    // A dialog built here, separate from m_window, with its own form object, checks what setupUi
    // does to a dialog that already has a name.
    QDialog named;
    named.setObjectName(QStringLiteral("mine"));
    Ui_DevPelcor_v1_00_DevConfig form;
    form.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("mine"));
    // setupUi also gives the dialog its 1233 by 942 size and a 9-point font.
    QCOMPARE(named.size(), QSize(1233, 942));
    QCOMPARE(named.font().pointSize(), 9);
}

void TstPelcorForm::fontsResolveToPackagedOnes()
{
    // These lookups depend on the substitutes installed in initTestCase.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("LCD_MONO"), 24)).family(), QStringLiteral("DSEG7 Classic"));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Swis721 Cn BT"), 9)).family(), QStringLiteral("DejaVu Sans Condensed"));
}

void TstPelcorForm::framesHiddenUntilTheBoardReports()
{
    // All five unit frames start hidden, while the test group shows.
    for (QFrame *frame : {ui->frame_fd, ui->frame_fd_ap, ui->frame_ap, ui->frame_audio, ui->frame_adf})
        QVERIFY2(frame->isHidden(), qPrintable(frame->objectName()));
    QVERIFY(!ui->groupBox->isHidden());
    // A refresh: every configuration bit, then the ADF power switch.
    const quint8 config = 0x01 | 0x08 | 0x20;   // PFD, audio, ADF
    // Bit b of the byte goes to input 51+b. With 0x01, 0x08 and 0x20 set, inputs 51, 54 and 56 get
    // 1 and the rest get 0.
    for (int b = 0; b < 8; ++b)
        m_window->event_input(51 + b, (config >> b) & 1);
    m_window->event_input(0, 1);
    QVERIFY(!ui->frame_fd->isHidden());
    QVERIFY(!ui->frame_audio->isHidden());
    QVERIFY(!ui->frame_adf->isHidden());
    QVERIFY(ui->frame_ap->isHidden());
    QVERIFY(ui->frame_fd_ap->isHidden());
    // Option 1 follows bit 0 and shows "1"; option 2's bit is clear, so it stays disabled with
    // "0".
    QVERIFY(ui->sel_fd_cfg01->isEnabled());
    QCOMPARE(ui->sel_fd_cfg01->text(), QStringLiteral("1"));
    QVERIFY(!ui->sel_fd_cfg02->isEnabled());
    QCOMPARE(ui->sel_fd_cfg02->text(), QStringLiteral("0"));
    QVERIFY(ui->sel_adf_pwr->isEnabled());

    // Panels follow their bits; the bezel stays once shown, even with no role bit.
    m_window->event_input(54, 0);
    m_window->event_input(55, 1);
    m_window->event_input(57, 1);
    m_window->event_input(51, 0);
    QVERIFY(ui->frame_audio->isHidden());
    QVERIFY(!ui->frame_ap->isHidden());
    QVERIFY(!ui->frame_fd_ap->isHidden());
    QVERIFY(!ui->frame_fd->isHidden());
}

void TstPelcorForm::markersCountPressesAndSumSteps()
{
    // Each press enables the marker and adds one to its count; each release disables it again but
    // keeps the count.
    for (int i = 0; i < 3; ++i) {
        m_window->event_input(99, 1);
        QVERIFY(ui->push_fd_sw01->isEnabled());
        m_window->event_input(99, 0);
    }
    QCOMPARE(ui->push_fd_sw01->text(), QStringLiteral("3"));
    QVERIFY(!ui->push_fd_sw01->isEnabled());
    // The bezel's first event shows nothing of it unless it is a role bit.
    QVERIFY(ui->frame_fd->isHidden());

    // The box shows the running sum, not the step: 5, then 5-2 = 3, 3-3 = 0, and 0-2 = -2, so it
    // can go negative.
    const QList<QPair<int, QString>> steps = {{5, "5"}, {-2, "3"}, {-3, "0"}, {-2, "-2"}};
    for (const auto &[delta, shown] : steps) {
        m_window->event_encoder(0, delta);
        QCOMPARE(ui->enc2in_adf_inner->text(), shown);
    }
    QVERIFY(ui->enc2in_adf_inner->isEnabled());
    // Encoder 22 is accepted while 23 is out of range in noBoardMeansNothingHappens.
    m_window->event_encoder(22, 7);
    QCOMPARE(ui->enc_fd_nav_vol_simple->text(), QStringLiteral("7"));
    // Input 100 is the highest accepted number, since 101 moves nothing.
    m_window->event_input(100, 1);
    QCOMPARE(ui->push_fd_sw02->text(), QStringLiteral("1"));
    m_window->event_input(7, 1);
    QCOMPARE(ui->push_ap_enc_als->text(), QStringLiteral("1"));
}

void TstPelcorForm::lampsAndDisplays()
{
    // Output numbers select lamps: 0 is led_ap_sw01, 4 and 5 are the two lamps of the fifth key,
    // and 35 is the last one accepted.
    m_window->event_output(0, true);
    QVERIFY(ui->led_ap_sw01->isEnabled());
    m_window->event_output(4, true);
    QVERIFY(ui->led_ap_sw05e->isEnabled());
    m_window->event_output(5, true);
    QVERIFY(ui->led_ap_sw05d->isEnabled());
    m_window->event_output(35, true);
    QVERIFY(ui->led_audio_sw21->isEnabled());
    // Switching an output off disables its lamp again.
    m_window->event_output(35, false);
    QVERIFY(!ui->led_audio_sw21->isEnabled());
    // Display texts are shown as given, leading space included.
    m_window->event_display(0, QStringLiteral("88888"));
    m_window->event_display(1, QStringLiteral(" 1234"));
    QCOMPARE(ui->disp_adf_use->text(), QStringLiteral("88888"));
    QCOMPARE(ui->disp_adf_stby->text(), QStringLiteral(" 1234"));
}

void TstPelcorForm::noBoardMeansNothingHappens()
{
    // Events out of range move nothing, but still set the bezel's visibility.
    m_window->event_input(101, 1);
    m_window->event_input(-1, 1);
    m_window->event_encoder(23, 5);
    m_window->event_output(36, true);
    m_window->event_display(2, QStringLiteral("x"));
    // None of these events is a role bit, so the bezel stays hidden.
    QVERIFY(ui->frame_fd->isHidden());
    // Without a board the buttons, binding and attaching do nothing.
    m_window->bind(nullptr);
    m_window->attach();
    ui->btnDebuggerEnableAll->click();
    ui->btnDebuggerStop->click();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(ui->lbDeviceUUID->text(), QStringLiteral("lbDeviceUUID"));
    // There are four pages, 0 to 3, so 7 leaves Edit current while 2 switches to Info.
    m_window->setCurrentTab(7);
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    m_window->setCurrentTab(2);
    QCOMPARE(ui->tabWidget->currentIndex(), 2);
    // After all this no box reads "1"; every counter stays at its starting caption.
    for (QLineEdit *box : boxesUnder(ui->tabEdit))
        QVERIFY2(box->text() != QLatin1String("1"), qPrintable(box->objectName()));
}

// QTEST_MAIN builds the QApplication the widgets need and runs every private slot as a test.
QTEST_MAIN(TstPelcorForm)
#include "tst_pelcorform.moc"
