// The Torvane's rules without a board: simulator values against fake variable
// handles, turned into the digits and lamps of the two output frames, and
// input reports turned into variable writes or the window's view.
#include "catalog/IVarNode.h"
#include "service/boards/radio_gauges/torvane/Panel.h"
#include "support/DevFakeClock.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace DevTorvane_v4_00;

namespace {

// A variable whose value the test sets; its writes go to a shared log as
// "name=value" (set) or "name+=steps" (steps added).
class FakeVar : public IVarNode
{
public:
    // Drives Panel without a device. buildDisplayFrame and buildPanelFrame read fake IVarNode
    // handles into the two output frames, and decode turns input reports into variable writes or,
    // in window mode, into PanelView calls. Vars owns one FakeVar per VarNames entry plus the
    // pointer array Panel takes at construction, so values changed with set between calls are seen
    // on the next build or decode. All writes land in one shared log, compared in order with
    // expected writes. shown reads display characters straight from frame bytes through Fields.
    QString name;
    // Every getter casts this value, so 12.34 reads as 12 through the integer getters and
    // unchanged through getDouble and getValue.
    double value = 0;
    // Points at the owning Vars' log; put and add dereference it, so it must be set before any
    // write.
    QStringList *log = nullptr;

    qint8 getInt8() override { return qint8(value); }
    qint16 getInt16() override { return qint16(value); }
    qint32 getInt32() override { return qint32(value); }
    qint64 getInt64() override { return qint64(value); }
    quint8 getUInt8() override { return quint8(value); }
    quint16 getUInt16() override { return quint16(value); }
    quint32 getUInt32() override { return quint32(value); }
    quint64 getUInt64() override { return quint64(value); }
    float getFloat() override { return float(value); }
    double getDouble() override { return value; }
    double getValue() override { return value; }
    // Strings and raw data are not modelled: reads give nothing and setString logs nothing.
    QString getString() override { return {}; }
    bool getData(void *, quint16 &) override { return false; }

    // Every numeric setter ends in put, so the log shows a set the same way whatever integer or
    // floating type the panel chose.
    void setInt8(qint8 v) override { put(v); }
    void setInt16(qint16 v) override { put(v); }
    void setInt32(qint32 v) override { put(v); }
    void setInt64(qint64 v) override { put(double(v)); }
    void setUInt8(quint8 v) override { put(v); }
    void setUInt16(quint16 v) override { put(v); }
    void setUInt32(quint32 v) override { put(v); }
    void setUInt64(quint64 v) override { put(double(v)); }
    void setFloat(float v) override { put(v); }
    void setDouble(double v) override { put(v); }
    void setString(const QString &) override {}
    bool setData(const void *, quint16 &) override { return false; }
    void setValue(double v) override { put(v); }

    // Every append ends in add and is logged as steps ("+="), which keeps steps apart from
    // absolute sets in the expected lists.
    void appendInt8(qint8 d) override { add(d); }
    void appendInt16(qint16 d) override { add(d); }
    void appendInt32(qint32 d) override { add(d); }
    void appendInt64(qint64 d) override { add(double(d)); }
    void appendUInt8(quint8 d) override { add(d); }
    void appendUInt16(quint16 d) override { add(d); }
    void appendUInt32(quint32 d) override { add(d); }
    void appendUInt64(quint64 d) override { add(double(d)); }
    void appendFloat(float d) override { add(d); }
    void appendDouble(double d) override { add(d); }
    void appendValue(double d) override { add(d); }

private:
    // Whole numbers appear without decimals, for example "ap.power.select=1" or
    // "ap.altitude_lock.encoder+=-30".
    void put(double v) { log->append(QStringLiteral("%1=%2").arg(name).arg(v)); }
    void add(double d) { log->append(QStringLiteral("%1+=%2").arg(name).arg(d)); }
};

// The 90 handles, named as the catalogue names them without "var:uni." and
// "navigation." (so "electric.avionics.bus.volts", "com1.power.select").
struct Vars
{
    // Cuts 8 characters off each catalogue name, then 11 more when "navigation." follows. For
    // example, "var:uni.navigation.com1.power.select" becomes "com1.power.select".
    Vars()
    {
        for (int i = 0; i < VarCount; ++i) {
            QString n = QString::fromLatin1(VarNames[i]).mid(8);
            if (n.startsWith(QLatin1String("navigation.")))
                n = n.mid(11);
            fakes[i].name = n;
            fakes[i].log = &log;
            // handles[i] points at fakes[i] inside this same object, so a Vars must outlive its
            // Panel and must not be copied or moved.
            handles[i] = &fakes[i];
        }
    }
    // Changes the value only and logs nothing, the way the simulator would change it, so the log
    // keeps only the panel's writes.
    void set(Var v, double value) { fakes[v].value = value; }
    // Everything on: avionics master, 28 V, every unit's selector, transponder mode 1.
    void powerAll()
    {
        // With 28 V on the bus, each unit's own switch decides. busVoltsSwitchEveryUnit shows 10.0
        // V already counts as on.
        for (Var v : {AvionicsMaster, AudioPower, Com1Power, Com2Power, Nav1Power, Nav2Power, DmePower, AdfPower,
                      XpdrSelect, ApPower})
            set(v, 1);
        set(BusVolts, 28);
    }

    FakeVar fakes[VarCount];
    // Indexed by Var, in VarNames order; this array is what Panel reads and writes through.
    IVarNode *handles[VarCount];
    // One log for all variables, so the order of writes across units is checked too.
    QStringList log;
};

// Records every view call as "kind:event=value" or "kind:event='text'", in call order.
struct View : PanelView
{
    QStringList events;
    QHash<QString, QString> texts;
    void value(Kind kind, int event, int v) override { events << QStringLiteral("%1:%2=%3").arg(kind).arg(event).arg(v); }
    void text(Kind kind, int event, const QString &t) override
    {
        events << QStringLiteral("%1:%2='%3'").arg(kind).arg(event).arg(t);
        // Keyed by event number alone, so a later text for the same number replaces the earlier
        // one.
        texts.insert(QString::number(event), t);
    }
};

// A display as the test reads it from the frames on its own: the frame, offset, size.
struct Where
{
    // True reads panelFrame, false reads displayFrame.
    bool panel;
    int offset;
    int size;
};
// On the display frame the eight radio fields sit back to back, 6 bytes each from offset 2 through
// 49. On the panel frame DME takes 4+4+3 bytes from 0, then ADF at 11, transponder at 18, altitude
// at 24 and vertical speed at 30.
const QHash<QString, Where> Fields = {
    {"com1.active", {false, 2, 6}}, {"com1.standby", {false, 8, 6}}, {"nav1.active", {false, 14, 6}},
    {"nav1.standby", {false, 20, 6}}, {"com2.active", {false, 26, 6}}, {"com2.standby", {false, 32, 6}},
    {"nav2.active", {false, 38, 6}}, {"nav2.standby", {false, 44, 6}},
    {"dme.kt", {true, 0, 4}}, {"dme.nm", {true, 4, 4}}, {"dme.min", {true, 8, 3}}, {"adf", {true, 11, 6}},
    {"xpdr", {true, 18, 6}}, {"ap.alt", {true, 24, 6}}, {"ap.vs", {true, 30, 6}},
};

// The field's bytes up to its NUL, or "<zero>" when every byte is 0.
QString shown(const Panel &p, const QString &name)
{
    // An unknown name yields a zero Where: an empty range at offset 0 of the display frame, which
    // passes all_of and reads "<zero>".
    const Where w = Fields.value(name);
    const quint8 *f = (w.panel ? p.panelFrame() : p.displayFrame()) + w.offset;
    // An all-zero field is one the build never wrote, unlike a field of blanks or dashes, which
    // gives "<zero>" its own meaning.
    if (std::all_of(f, f + w.size, [](quint8 b) { return b == 0; }))
        return QStringLiteral("<zero>");
    QString text;
    // Stops at the first NUL, so a 6-byte field holding five characters and a NUL reads as those
    // five.
    for (int i = 0; i < w.size && f[i]; ++i)
        text += QLatin1Char(char(f[i]));
    return text;
}

// Starts from ReportSize zero bytes and sets each (index, value) pair. char() keeps the low 8
// bits, so 0xFD lands as the byte 253, and a repeated index keeps the last value.
QByteArray report(std::initializer_list<QPair<int, int>> bytes)
{
    QByteArray r(ReportSize, '\0');
    for (const auto &[at, value] : bytes)
        r[at] = char(value);
    return r;
}

// The pointer is valid only while the array lives. In decoder, the fromHex temporary lasts until
// decode returns.
const quint8 *data(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

// Builds both frames once against all-zero "last sent" copies.
void build(Panel &p, const Panel::Modes &modes = {}, PanelView *view = nullptr)
{
    // Against an all-zero copy, any nonzero byte counts as changed. The send flags both calls
    // return are dropped.
    static const quint8 zero[64] = {};
    p.buildDisplayFrame(zero, modes, view);
    p.buildPanelFrame(zero, modes, view);
}

using Settings = QList<QPair<int, double>>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

} // namespace

// Needed for Settings to serve as a QTest data column.
Q_DECLARE_METATYPE(Settings)

class TstTorvanePanel : public QObject
{
    Q_OBJECT

private slots:
    void displays_data();
    void displays();
    void busVoltsSwitchEveryUnit_data();
    void busVoltsSwitchEveryUnit();
    void lamps();
    void bcLampFollowsTheKeyMode();
    void valuesThatCannotBeShownKeepTheDisplay();
    void sendRuleAndBlink();
    void testPatterns();
    void counterPatternWalks();

    void decoder_data();
    void decoder();
    void keyHeldWhileItsUnitWasOffIsConsumed();
    void windowModeReportsTheControls();
};

// What the panel shows for simulator values, every unit on unless a row says otherwise.
void TstTorvanePanel::displays_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("text");
    // COM and NAV: the simulator's kHz in tenths; up to 10000 dashes.
    QTest::newRow("com tenth 10000") << Settings{{Com1Active, 100009}} << "com1.active" << "-----";
    QTest::newRow("com tenth 10001") << Settings{{Com1Active, 100010}} << "com1.active" << "10001";
    QTest::newRow("com 118.25") << Settings{{Com1Active, 118250}} << "com1.active" << "11825";
    QTest::newRow("com tenth above 99999") << Settings{{Com1Active, 1234567}} << "com1.active" << "99999";
    // The largest quint32 still clamps to 99999.
    QTest::newRow("com huge") << Settings{{Com1Active, 4294967295.0}} << "com1.active" << "99999";
    QTest::newRow("com2 standby") << Settings{{Com2Standby, 121500}} << "com2.standby" << "12150";
    QTest::newRow("nav1 standby") << Settings{{Nav1Standby, 113900}} << "nav1.standby" << "11390";
    QTest::newRow("nav2 active") << Settings{{Nav2Active, 0}} << "nav2.active" << "-----";
    // A unit that is off leaves its field untouched, hence "<zero>" rather than dashes or blanks.
    QTest::newRow("com1 off") << Settings{{Com1Power, 0}, {Com1Active, 118250}} << "com1.active" << "<zero>";
    // DME: distance in tenths, speed, time; from NAV1 (source 1) or NAV2 (source 0) while that radio reads 1.
    const Settings nav1Dme {{DmeNavSelect, 1}, {Nav1DmeDistance, 12.34}, {Nav1DmeSpeed, 0}, {Nav1DmeTime, 7.9}};
    // 12.34 nm is 123.4 tenths, shown truncated as "123". The time 7.9 is truncated and
    // zero-padded to "07".
    QTest::newRow("dme 12.34 nm") << nav1Dme << "dme.nm" << "123";
    QTest::newRow("dme speed 0") << nav1Dme << "dme.kt" << "000";
    QTest::newRow("dme time") << nav1Dme << "dme.min" << "07";
    // This row and "dme speed only" differ in speed. Distance 0.04 with speed 0 shows dashes,
    // while distance 0 with speed 80 shows "000".
    QTest::newRow("dme 0.04 nm speed 0")
        << Settings{{DmeNavSelect, 1}, {Nav1DmeDistance, 0.04}, {Nav1DmeTime, 3}} << "dme.nm" << "---";
    QTest::newRow("dme dashes time") << Settings{{DmeNavSelect, 1}, {Nav1DmeDistance, 0.04}} << "dme.min" << "--";
    QTest::newRow("dme nav1 power 2")
        << Settings{{DmeNavSelect, 1}, {Nav1Power, 2}, {Nav1DmeDistance, 12.34}} << "dme.kt" << "---";
    // Speed 1234.5 clamps to 999. In the next row, 150.2 nm is 1502 tenths and clamps to 999, and
    // below that, 250 minutes clamps to 99.
    QTest::newRow("dme from nav2")
        << Settings{{DmeNavSelect, 0}, {Nav2DmeDistance, 150.2}, {Nav2DmeSpeed, 1234.5}, {Nav2DmeTime, 250}}
        << "dme.kt" << "999";
    QTest::newRow("dme from nav2 distance")
        << Settings{{DmeNavSelect, 0}, {Nav2DmeDistance, 150.2}, {Nav2DmeSpeed, 120}} << "dme.nm" << "999";
    QTest::newRow("dme from nav2 time")
        << Settings{{DmeNavSelect, 0}, {Nav2DmeDistance, 15}, {Nav2DmeTime, 250}} << "dme.min" << "99";
    // Source 2 picks neither radio, so the display shows dashes even though NAV1 has a distance.
    QTest::newRow("dme source 2") << Settings{{DmeNavSelect, 2}, {Nav1DmeDistance, 12}} << "dme.nm" << "---";
    QTest::newRow("dme nan distance")
        << Settings{{DmeNavSelect, 1}, {Nav1DmeDistance, NaN}, {Nav1DmeSpeed, NaN}} << "dme.nm" << "---";
    QTest::newRow("dme huge distance") << Settings{{DmeNavSelect, 1}, {Nav1DmeDistance, 1e30}} << "dme.nm" << "999";
    QTest::newRow("dme speed only") << Settings{{DmeNavSelect, 1}, {Nav1DmeSpeed, 80}} << "dme.nm" << "000";
    QTest::newRow("dme off") << Settings{{DmePower, 0}, {Nav1DmeDistance, 12}} << "dme.min" << "<zero>";
    // ADF
    QTest::newRow("adf") << Settings{{AdfFrequency, 3505}} << "adf" << " 3505";
    QTest::newRow("adf clamped") << Settings{{AdfFrequency, 250000}} << "adf" << "19999";
    QTest::newRow("adf off") << Settings{{AdfPower, 0}, {AdfFrequency, 3505}} << "adf" << "<zero>";
    // Transponder by its mode switch.
    QTest::newRow("xpdr 7 mode 1") << Settings{{XpdrCode, 7}} << "xpdr" << " 0007";
    QTest::newRow("xpdr 7 mode 2") << Settings{{XpdrSelect, 2}, {XpdrCode, 7}} << "xpdr" << " 0007";
    QTest::newRow("xpdr 7 mode 3") << Settings{{XpdrSelect, 3}, {XpdrCode, 7}} << "xpdr" << "_   7";
    QTest::newRow("xpdr 0 mode 1") << Settings{{XpdrCode, 0}} << "xpdr" << " ----";
    QTest::newRow("xpdr 0 mode 3") << Settings{{XpdrSelect, 3}} << "xpdr" << " ----";
    QTest::newRow("xpdr mode 4") << Settings{{XpdrSelect, 4}, {XpdrCode, 1200}} << "xpdr" << " 8888";
    QTest::newRow("xpdr clamped") << Settings{{XpdrCode, 65535}} << "xpdr" << " 9999";
    QTest::newRow("xpdr mode 0") << Settings{{XpdrSelect, 0}, {XpdrCode, 7}} << "xpdr" << "     ";
    QTest::newRow("xpdr mode 5 unchanged") << Settings{{XpdrSelect, 5}, {XpdrCode, 7}} << "xpdr" << "<zero>";
    // Autopilot altitude and vertical speed.
    QTest::newRow("alt") << Settings{{ApAltFeet, 12500}} << "ap.alt" << "12500";
    // Altitude is truncated (3000.9 becomes 3000) and kept within 0 to 99999. Vertical speed is
    // kept within -9999, so -12000 and -1e30 both show "-9999".
    QTest::newRow("alt 3000.9") << Settings{{ApAltFeet, 3000.9}} << "ap.alt" << " 3000";
    QTest::newRow("alt negative") << Settings{{ApAltFeet, -50}} << "ap.alt" << "    0";
    QTest::newRow("alt huge") << Settings{{ApAltFeet, 1e12}} << "ap.alt" << "99999";
    QTest::newRow("vs -12000") << Settings{{ApVsFpm, -12000}} << "ap.vs" << "-9999";
    QTest::newRow("vs -500") << Settings{{ApVsFpm, -500}} << "ap.vs" << " -500";
    QTest::newRow("vs 700.7") << Settings{{ApVsFpm, 700.7}} << "ap.vs" << "  700";
    QTest::newRow("vs -1e30") << Settings{{ApVsFpm, -1e30}} << "ap.vs" << "-9999";
    QTest::newRow("ap off") << Settings{{ApPower, 0}, {ApAltFeet, 12500}} << "ap.alt" << "<zero>";
    // An electric failure blanks a powered unit just as its power switch would.
    QTest::newRow("failure switches off")
        << Settings{{ElectricFail, 1}, {ApAltFeet, 12500}} << "ap.alt" << "<zero>";
    QTest::newRow("master off") << Settings{{AvionicsMaster, 0}, {Com1Active, 118250}} << "com1.active" << "<zero>";
}

// powerAll runs first, so each row names only the values that differ from everything on.
void TstTorvanePanel::displays()
{
    QFETCH(Settings, settings);
    QFETCH(QString, display);
    QFETCH(QString, text);
    Vars vars;
    vars.powerAll();
    for (const auto &[v, value] : settings)
        vars.set(Var(v), value);
    // The second argument picks the BC key mode; bcLampFollowsTheKeyMode shows what it changes.
    Panel panel(vars.handles, true);
    build(panel);
    QCOMPARE(shown(panel, display), text);
    // Building frames must never write a variable.
    QVERIFY(vars.log.isEmpty());
}

void TstTorvanePanel::busVoltsSwitchEveryUnit_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<bool>("on");
    // The limit is inclusive at 10.0. NaN fails the comparison and counts as off.
    QTest::newRow("9.99") << 9.99 << false;
    QTest::newRow("10.0") << 10.0 << true;
    QTest::newRow("NaN") << NaN << false;
}

void TstTorvanePanel::busVoltsSwitchEveryUnit()
{
    QFETCH(double, volts);
    QFETCH(bool, on);
    Vars vars;
    vars.powerAll();
    vars.set(BusVolts, volts);
    // Status values are set so that lamps would be lit if the units had power.
    for (Var v : {Com1AudioStatus, ApActiveStatus, MarkerStatus})
        vars.set(v, 1);
    // The radio frequencies are set too, so a powered bus visibly fills every radio field.
    for (Var v : {Com1Active, Com1Standby, Com2Active, Com2Standby, Nav1Active, Nav1Standby, Nav2Active, Nav2Standby})
        vars.set(v, 118250);
    vars.set(DmeNavSelect, 1);
    vars.set(Nav1DmeDistance, 5);
    vars.set(AdfFrequency, 350);
    vars.set(XpdrCode, 7000);
    vars.set(ApAltFeet, 5000);
    Panel panel(vars.handles, true);
    build(panel);
    const quint8 *d = panel.displayFrame();
    QCOMPARE(std::all_of(d, d + DisplayFrameSize, [](quint8 b) { return b == 0; }), !on);
    const quint8 *p = panel.panelFrame();
    // Bytes 17 to 23 are left out of both checks. The transponder field (18 to 23) holds five
    // blanks while off, as the next check shows.
    QCOMPARE(std::all_of(p, p + 17, [](quint8 b) { return b == 0; }), !on);
    QCOMPARE(std::all_of(p + 24, p + PanelFrameSize, [](quint8 b) { return b == 0; }), !on);
    QCOMPARE(shown(panel, QStringLiteral("xpdr")), on ? QStringLiteral(" 7000") : QStringLiteral("     "));
    if (on)
        QCOMPARE(shown(panel, QStringLiteral("com2.standby")), QStringLiteral("11825"));
}

void TstTorvanePanel::lamps()
{
    Vars vars;
    vars.powerAll();
    // Audio lamps: the lowest bit of each status; marker 1, 2, 3: outer, middle, inner.
    vars.set(Com1AudioStatus, 1);
    vars.set(Nav2AudioStatus, 3);
    vars.set(AdfAudioStatus, 2);
    vars.set(MarkerStatus, 2);
    vars.set(XpdrSelect, 2);
    vars.set(ApActiveStatus, 3);
    vars.set(ApFdStatus, 2);
    vars.set(ApNavStatus, 2);
    vars.set(ApAltStatus, 7);
    Panel panel(vars.handles, true);
    build(panel);
    QCOMPARE(int(panel.displayFrame()[0]), 0x09);
    QCOMPARE(int(panel.displayFrame()[1]), 0x01);
    QCOMPARE(int(panel.panelFrame()[17]), 0x01);
    // AP from bit 0; FD's lowest bit is 0; NAV (2) lit; ALT (7) as it was: dark.
    QCOMPARE(int(panel.panelFrame()[36]), 0x09);

    vars.set(MarkerStatus, 1);
    // ALT status 2 lights bit 0x40 (0x09 | 0x40 = 0x49). Marker 1 moves the marker lamp from byte
    // 1 to bit 0x80 of byte 0.
    vars.set(ApAltStatus, 2);
    build(panel);
    QCOMPARE(int(panel.displayFrame()[0]), 0x89);
    QCOMPARE(int(panel.displayFrame()[1]), 0x00);
    QCOMPARE(int(panel.panelFrame()[36]), 0x49);
    // ALT at 7 keeps the lamp lit; audio off darkens every audio and marker lamp.
    vars.set(ApAltStatus, 7);
    // Audio off clears byte 0 even with all audio and marker statuses unchanged.
    vars.set(AudioPower, 0);
    build(panel);
    QCOMPARE(int(panel.panelFrame()[36]), 0x49);
    QCOMPARE(int(panel.displayFrame()[0]), 0x00);
}

void TstTorvanePanel::bcLampFollowsTheKeyMode()
{
    // With BC status 2 and VS status 0, bit 0x20 of byte 36 follows the key mode: lit in BC mode,
    // dark in VS mode.
    for (bool bcMode : {true, false}) {
        Vars vars;
        vars.powerAll();
        vars.set(ApBcStatus, 2);
        vars.set(ApVsStatus, 0);
        Panel panel(vars.handles, bcMode);
        build(panel);
        QCOMPARE(bool(panel.panelFrame()[36] & 0x20), bcMode);
    }
}

// Not a number and infinities are refused as a whole: the display keeps what
// it showed before.
void TstTorvanePanel::valuesThatCannotBeShownKeepTheDisplay()
{
    Vars vars;
    vars.powerAll();
    vars.set(ApAltFeet, 4500);
    vars.set(ApVsFpm, -800);
    Panel panel(vars.handles, true);
    build(panel);
    QCOMPARE(shown(panel, QStringLiteral("ap.alt")), QStringLiteral(" 4500"));
    vars.set(ApAltFeet, NaN);
    vars.set(ApVsFpm, -Inf);
    build(panel);
    QCOMPARE(shown(panel, QStringLiteral("ap.alt")), QStringLiteral(" 4500"));
    QCOMPARE(shown(panel, QStringLiteral("ap.vs")), QStringLiteral(" -800"));
    // Positive infinity is refused just like negative infinity.
    vars.set(ApVsFpm, Inf);
    build(panel);
    QCOMPARE(shown(panel, QStringLiteral("ap.vs")), QStringLiteral(" -800"));
}

// A frame goes out when it changed or while the blink phase is on (400 ms of
// every 800); an HDG status of 1 blinks its lamp with that phase.
void TstTorvanePanel::sendRuleAndBlink()
{
    DevFakeClock clock;
    Vars vars;
    vars.powerAll();
    vars.set(ApHdgStatus, 1);
    Panel panel(vars.handles, true);
    quint8 lastDisplay[DisplayFrameSize] = {};
    quint8 lastPanel[PanelFrameSize] = {};
    // Acts like a sender: the last copy takes a frame only when it went out, so each comparison is
    // made against what was actually sent.
    auto cycle = [&](bool *display, bool *panelSent) {
        *display = panel.buildDisplayFrame(lastDisplay, {}, nullptr);
        if (*display)
            std::memcpy(lastDisplay, panel.displayFrame(), DisplayFrameSize);
        *panelSent = panel.buildPanelFrame(lastPanel, {}, nullptr);
        if (*panelSent)
            std::memcpy(lastPanel, panel.panelFrame(), PanelFrameSize);
    };
    bool d = false, p = false;
    cycle(&d, &p);
    QVERIFY(d && p);                      // first frames differ from the zero copies
    cycle(&d, &p);
    QVERIFY(!d && !p);                    // idle, phase off: nothing goes out
    QVERIFY(!(lastPanel[36] & 0x04));
    // Time moves only through clock.advance here, so the phase boundaries can be pinned to the
    // millisecond.
    clock.advance(400);
    cycle(&d, &p);
    QVERIFY(!d && !p);                    // 400 ms is not more than 400
    clock.advance(1);
    cycle(&d, &p);
    QVERIFY(panel.blinkPhase());
    QVERIFY(d && p);                      // phase on: both frames, changed or not
    QVERIFY(lastPanel[36] & 0x04);
    clock.advance(200);
    cycle(&d, &p);
    QVERIFY(d && p);
    // At 802 ms in total, the 800 ms period is over and the phase is off again.
    clock.advance(201);
    cycle(&d, &p);
    QVERIFY(!panel.blinkPhase());
    QVERIFY(!d && p);                     // the HDG lamp went dark: only the panel frame changed
    QVERIFY(!(lastPanel[36] & 0x04));
    // A last copy that was never updated (a failed write) makes the frame go out again.
    lastDisplay[5] ^= 1;
    cycle(&d, &p);
    // The display frame differs from its corrupted last copy and goes out. The panel frame is
    // unchanged, and the phase is off.
    QVERIFY(d && !p);
}

void TstTorvanePanel::testPatterns()
{
    Vars vars;
    vars.powerAll();
    vars.set(Com1Active, 118250);
    vars.set(ApAltFeet, 3000);
    Panel panel(vars.handles, true);
    build(panel);
    // A snapshot of the variable-driven display frame, used to check later that test patterns
    // leave no trace.
    const QByteArray normalDisplay(reinterpret_cast<const char *>(panel.displayFrame()), DisplayFrameSize);

    // Stop: the frames keep what they held, and nothing is read.
    View view;
    // The third member of Modes is the test pattern, changed below through modes.test.
    Panel::Modes modes {true, false, TestStop};
    build(panel, modes, &view);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(panel.displayFrame()), DisplayFrameSize), normalDisplay);
    QCOMPARE(shown(panel, QStringLiteral("ap.alt")), QStringLiteral(" 3000"));

    // All on: every byte 0xFF with eights in every display.
    modes.test = TestAllOn;
    view.events.clear();
    build(panel, modes, &view);
    QCOMPARE(int(panel.displayFrame()[0]), 0xFF);
    QCOMPARE(int(panel.displayFrame()[1]), 0xFF);
    for (const QString &name : Fields.keys()) {
        const Where w = Fields.value(name);
        QCOMPARE(shown(panel, name), QString(w.size - 1, QLatin1Char('8')));
    }
    QCOMPARE(int(panel.panelFrame()[17]), 0xFF);
    QCOMPARE(int(panel.panelFrame()[36]), 0xFF);
    // The view: ten lamps and eight displays, then the panel's in its order.
    QCOMPARE(view.events.size(), 10 + 8 + 4 + 1 + 1 + 7 + 2);
    QCOMPARE(view.events.first(), QStringLiteral("3:0=1"));
    QCOMPARE(view.events.at(10), QStringLiteral("4:0='88888'"));
    QCOMPARE(view.events.at(18), QStringLiteral("4:8='888'"));
    QCOMPARE(view.events.at(21), QStringLiteral("4:11='88888'"));
    QCOMPARE(view.events.at(22), QStringLiteral("3:10=1"));
    QCOMPARE(view.events.at(23), QStringLiteral("4:12='88888'"));
    QCOMPARE(view.events.last(), QStringLiteral("4:14='88888'"));

    // All off zeroes every byte of both frames, blank display positions included.
    modes.test = TestAllOff;
    build(panel, modes, &view);
    const quint8 *d = panel.displayFrame();
    QVERIFY(std::all_of(d, d + DisplayFrameSize, [](quint8 b) { return b == 0; }));
    const quint8 *p = panel.panelFrame();
    QVERIFY(std::all_of(p, p + PanelFrameSize, [](quint8 b) { return b == 0; }));

    // Back to the variables: bits that only the all-on pattern sets are zero again.
    modes.test = TestAllOn;
    build(panel, modes, &view);
    // One normal build after all on restores the snapshot exactly, so a build rewrites the frames
    // rather than adding bits to them.
    build(panel);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(panel.displayFrame()), DisplayFrameSize), normalDisplay);
    QCOMPARE(int(panel.panelFrame()[17]), 0x00);
    QCOMPARE(int(panel.panelFrame()[36] & 0x80), 0);
}

// One display-frame lamp walks the ten positions in 500 cycles, one autopilot
// lamp the seven in 350, and every display counts the cycles.
void TstTorvanePanel::counterPatternWalks()
{
    // Nothing is powered, yet the counter pattern fills the frames from the cycle count alone.
    Vars vars;
    Panel panel(vars.handles, true);
    const Panel::Modes modes {true, false, TestCounter};
    // Returns the index of the single lit bit, -1 when none is lit, and 100 when more than one is
    // lit, so a second lit lamp fails the comparison.
    auto lampOf = [](const quint8 *f, int bytes) {
        int lit = -1;
        for (int i = 0; i < bytes * 8; ++i)
            if ((f[i / 8] >> (i % 8)) & 1)
                lit = lit < 0 ? i : 100;
        return lit;
    };
    for (int cycle = 1; cycle <= 1001; ++cycle) {
        build(panel, modes);
        if (cycle == 1 || cycle == 49 || cycle == 50 || cycle == 499 || cycle == 500 || cycle == 1001) {
            // At cycle 1001, b is 501 % 500 = 1, giving display lamp 0. The autopilot lamp is 301
            // / 50 = 6, NAV2 standby reads "01001", DME distance 1001 % 999 = "002", and minutes
            // 1001 % 99 = "11".
            const int b = cycle % 500;
            QCOMPARE(lampOf(panel.displayFrame(), 2), b / 50);
            QCOMPARE(lampOf(panel.panelFrame() + 36, 1), (cycle % 350) / 50);
            QCOMPARE(shown(panel, QStringLiteral("nav2.standby")), QStringLiteral("%1").arg(cycle, 5, 10, QLatin1Char('0')));
            QCOMPARE(shown(panel, QStringLiteral("dme.nm")), QStringLiteral("%1").arg(cycle % 999, 3, 10, QLatin1Char('0')));
            QCOMPARE(shown(panel, QStringLiteral("dme.min")), QStringLiteral("%1").arg(cycle % 99, 2, 10, QLatin1Char('0')));
            // Bit 0 of byte 17 is on for the first 50 of every 100 cycles.
            QCOMPARE(bool(panel.panelFrame()[17] & 1), cycle % 100 < 50);
        }
    }
    // The counter advances once per build of both frames.
    QCOMPARE(panel.testCounter(), 1001u);
    // After 500 cycles the walk starts again at byte 0 bit 0.
    QCOMPARE(lampOf(panel.displayFrame(), 2), 0);
}

// ---------------------------------------------------------------------------
// Decoder

void TstTorvanePanel::decoder_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<bool>("bcMode");
    QTest::addColumn<QStringList>("reports");   // hex, one per decode
    QTest::addColumn<QStringList>("writes");

    // Keeps each report as a hex string, so rows can hold several reports in a QStringList column.
    auto hex = [](std::initializer_list<QPair<int, int>> bytes) { return QString::fromLatin1(report(bytes).toHex()); };
    const Settings apOn {{ApPower, 1}};

    // Byte 25 0xFD is -3 as a signed byte. At the default step of 10 it appends -30, while bit 0
    // of byte 23 matches the ApPower of 1 and writes nothing.
    QTest::newRow("altitude -3 writes -30") << apOn << true << QStringList{hex({{23, 1}, {25, 0xFD}})}
                                            << QStringList{"ap.altitude_lock.encoder+=-30"};
    // The byte 24 press in the first report switches the step to 100, so the -3 in the next report
    // appends -300.
    QTest::newRow("altitude step toggled: -300")
        << apOn << true
        << QStringList{hex({{23, 1}, {24, 4}}), hex({{23, 1}, {24, 4}, {25, 0xFD}})}
        << QStringList{"ap.altitude_lock.selected.push=1", "ap.altitude_lock.encoder+=-300"};
    // The push and the knob arrive in one report, so this report's +2 still uses the old step:
    // +20.
    QTest::newRow("altitude push toggles after this report's knob")
        << apOn << true << QStringList{hex({{23, 1}, {24, 4}, {25, 2}})}
        << QStringList{"ap.altitude_lock.selected.push=1", "ap.altitude_lock.encoder+=20"};
    // 0x80 is -128, the most negative byte: at step 100 that is -12800.
    QTest::newRow("altitude -128 toggled") << apOn << true
        << QStringList{hex({{23, 1}, {24, 4}}), hex({{23, 1}}), hex({{23, 1}, {25, 0x80}})}
        << QStringList{"ap.altitude_lock.selected.push=1", "ap.altitude_lock.encoder+=-12800"};
    QTest::newRow("bc key in BC mode") << apOn << true << QStringList{hex({{23, 0x41}})}
                                       << QStringList{"ap.backcourse_hold.push=1"};
    QTest::newRow("bc key in VS mode") << apOn << false << QStringList{hex({{23, 0x41}})}
                                       << QStringList{"ap.vertical_hold.push=1"};
    QTest::newRow("ap keys in order, ALT writes 2") << apOn << true << QStringList{hex({{23, 0xBF}, {24, 3}})}
        << QStringList{"ap.active.push=1", "ap.heading_lock.push=1", "ap.flight_director.push=1",
                       "ap.nav1_hold.push=1", "ap.approach_hold.push=1", "ap.altitude_lock.push=2",
                       "ap.vertical_hold.encoder+=1", "ap.vertical_hold.encoder+=-1"};
    // The second report repeats the same key without a release, so no new edge and no second
    // write.
    QTest::newRow("held key writes once") << apOn << true << QStringList{hex({{23, 3}}), hex({{23, 3}})}
                                          << QStringList{"ap.active.push=1"};
    // The AP switch is on while ApPower reads 0, so the selector is written and the key in the
    // same report is dropped.
    QTest::newRow("key consumed while its unit was off")
        << Settings{} << true << QStringList{hex({{23, 3}})} << QStringList{"ap.power.select=1"};
    // The first report matches both selectors and writes nothing. The empty second one differs
    // from both and writes 0 to each.
    QTest::newRow("selector written only when it differs")
        << Settings{{ApPower, 1}, {Com1Power, 1}} << true << QStringList{hex({{1, 1}, {23, 1}}), hex({})}
        << QStringList{"com1.power.select=0", "ap.power.select=0"};
    // NAV2's status 2 gets a push too, unlike the lamp rule, which looks at the lowest bit.
    QTest::newRow("switching audio on writes the held pushes")
        << Settings{{Com1AudioStatus, 1}, {Nav2AudioStatus, 2}, {AdfAudioStatus, 1}} << true
        << QStringList{hex({{0, 1}})}
        << QStringList{"audio.power.select=1", "com1.audio.push=1", "nav2.audio.push=1", "adf.audio.push=1"};
    // AudioPower still reads 0, so the all-zero second report switches audio back off without
    // writing the selector, yet it pushes com1 again.
    QTest::newRow("switching audio off writes them too")
        << Settings{{Com1AudioStatus, 1}} << true << QStringList{hex({{0, 1}}), hex({})}
        << QStringList{"audio.power.select=1", "com1.audio.push=1", "com1.audio.push=1"};
    // In VS mode the BC status is ignored, so the writes are for active, vertical hold and
    // altitude, whose status is 2.
    QTest::newRow("switching ap on in VS mode")
        << Settings{{ApActiveStatus, 1}, {ApBcStatus, 1}, {ApVsStatus, 1}, {ApAltStatus, 2}} << false
        << QStringList{hex({{23, 1}})}
        << QStringList{"ap.power.select=1", "ap.active.push=1", "ap.vertical_hold.push=1", "ap.altitude_lock.push=1"};
    QTest::newRow("switching ap on in BC mode")
        << Settings{{ApHdgStatus, 2}, {ApBcStatus, 1}, {ApVsStatus, 0}} << true << QStringList{hex({{23, 1}})}
        << QStringList{"ap.power.select=1", "ap.heading_lock.push=1", "ap.backcourse_hold.push=1"};
    // Bit 0 matches AudioPower 1 and writes nothing. The other seven bits are keys, written in
    // this order.
    QTest::newRow("audio keys") << Settings{{AudioPower, 1}} << true << QStringList{hex({{0, 0xFF}})}
        << QStringList{"com1.audio.push=1", "com2.audio.push=1", "nav1.audio.push=1", "nav2.audio.push=1",
                       "dme.audio.push=1", "marker.audio.push=1", "adf.audio.push=1"};
    // Byte 3 0xFF is -1 and byte 9 0x81 is -127, both as signed bytes. Byte 2 = 3 appends +3 to
    // com1's inner knob.
    QTest::newRow("radios") << Settings{{Com1Power, 1}, {Com2Power, 1}, {Nav1Power, 1}, {Nav2Power, 1}} << true
        << QStringList{hex({{1, 7}, {2, 3}, {3, 0xFF}, {4, 3}, {6, 5}, {7, 5}, {9, 0x81}, {10, 1}, {11, 1}})}
        << QStringList{"com1.standby.push=1", "com1.knob.push=1", "com1.knob.inner.encoder+=3",
                       "com1.knob.outer.encoder+=-1", "com2.knob.push=1", "com2.knob.outer.encoder+=-127",
                       "nav1.standby.push=1", "nav1.knob.outer.encoder+=5", "nav2.knob.inner.encoder+=1"};
    // With every radio off, keys and knob steps write nothing, and the zero switch bits already
    // match.
    QTest::newRow("radio off") << Settings{} << true << QStringList{hex({{2, 3}, {4, 2}})} << QStringList{};
    QTest::newRow("dme source follows while dme on")
        << Settings{{DmePower, 1}} << true << QStringList{hex({{13, 3}})}
        << QStringList{"dme.nav.select=1"};
    QTest::newRow("dme source ignored while dme off") << Settings{} << true << QStringList{hex({{13, 2}})}
                                                      << QStringList{};
    // Pushes in reports 1 and 3 toggle the last knob between knob_1 and knob_fract from the
    // following report. So 0xFE (-2) goes to fract, +1 stays on fract, and the last +1 is back on
    // knob_1.
    QTest::newRow("adf knobs, push toggles from the next report")
        << Settings{{AdfPower, 1}} << true
        << QStringList{hex({{14, 3}, {15, 1}, {16, 2}, {17, 3}}), hex({{14, 1}, {17, 0xFE}}),
                       hex({{14, 3}, {17, 1}}), hex({{14, 1}, {17, 1}})}
        << QStringList{"adf_active.knob_100.encoder+=1", "adf_active.knob_10.encoder+=2",
                       "adf_active.knob_1.encoder+=3", "adf_active.knob_fract.encoder+=-2",
                       "adf_active.knob_fract.encoder+=1", "adf_active.knob_1.encoder+=1"};
    // 0xF9 yields 9, its low four bits.
    QTest::newRow("transponder mode 9; high bits never") << Settings{} << true << QStringList{hex({{18, 0xF9}})}
                                                         << QStringList{"transponder.select=9"};
    // The mode bits equal XpdrSelect 2, so no select is written; 0xFF on the tens knob is -1.
    QTest::newRow("transponder knobs while its mode reads on")
        << Settings{{XpdrSelect, 2}} << true << QStringList{hex({{18, 2}, {19, 1}, {20, 2}, {21, 0xFF}, {22, 4}})}
        << QStringList{"transponder.1000.encoder+=1", "transponder.100.encoder+=2", "transponder.10.encoder+=-1",
                       "transponder.1.encoder+=4"};
    QTest::newRow("transponder knobs while off")
        << Settings{} << true << QStringList{hex({{19, 1}})} << QStringList{};
    // Each report's steps are appended on their own, so the variable receives 2 and then 5, a
    // total of 7.
    QTest::newRow("two reports of steps before a send add up")
        << Settings{{Com1Power, 1}} << true << QStringList{hex({{1, 1}, {2, 2}}), hex({{1, 1}, {2, 5}})}
        << QStringList{"com1.knob.inner.encoder+=2", "com1.knob.inner.encoder+=5"};
}

void TstTorvanePanel::decoder()
{
    QFETCH(Settings, settings);
    QFETCH(bool, bcMode);
    QFETCH(QStringList, reports);
    QFETCH(QStringList, writes);
    // No powerAll here: only the row's settings are nonzero, which is why unlisted switch bits
    // written as 1 show up as selector writes.
    Vars vars;
    for (const auto &[v, value] : settings)
        vars.set(Var(v), value);
    Panel panel(vars.handles, bcMode);
    for (const QString &r : reports)
        panel.decode(data(QByteArray::fromHex(r.toLatin1())), {}, nullptr);
    QCOMPARE(vars.log, writes);
}

// The press came while the simulator had the autopilot off; once the power
// switch's value comes back on, the key still held writes nothing.
void TstTorvanePanel::keyHeldWhileItsUnitWasOffIsConsumed()
{
    Vars vars;
    Panel panel(vars.handles, true);
    const QByteArray held = report({{23, 0x03}});
    panel.decode(data(held), {}, nullptr);
    QCOMPARE(vars.log, QStringList{"ap.power.select=1"});
    vars.set(ApPower, 1);
    panel.decode(data(held), {}, nullptr);
    QCOMPARE(vars.log, QStringList{"ap.power.select=1"});
    // Releasing the key clears the consumed state, so the next press is a fresh edge that writes.
    panel.decode(data(report({{23, 0x01}})), {}, nullptr);
    panel.decode(data(held), {}, nullptr);
    QCOMPARE(vars.log, (QStringList{"ap.power.select=1", "ap.active.push=1"}));
}

// Window mode writes nothing: the first report (refresh) shows every control
// once, encoders at 0 included; later ones only what changed.
void TstTorvanePanel::windowModeReportsTheControls()
{
    Vars vars;
    Panel panel(vars.handles, true);
    View view;
    // With nothing seen before, the refresh reports every control once: 52 calls. The encoder
    // value 2 from byte 25 shows as "2:15=2".
    panel.decode(data(report({{23, 1}, {25, 2}})), {true, true, TestStop}, &view);
    QCOMPARE(view.events.size(), 9 + 26 + 16 + 1);
    QCOMPARE(view.events.filter(QRegularExpression(QStringLiteral("^5:"))).size(), 9);
    QCOMPARE(view.events.filter(QRegularExpression(QStringLiteral("^1:"))).size(), 26);
    QCOMPARE(view.events.filter(QRegularExpression(QStringLiteral("^2:"))).size(), 16);
    QVERIFY(view.events.contains(QStringLiteral("5:8=1")));
    QVERIFY(view.events.contains(QStringLiteral("2:15=2")));
    QCOMPARE(view.events.last(), QStringLiteral("6:0=0"));

    view.events.clear();
    // Only changes are reported. 0x13 gives the mode 3 (its low four bits), byte 8 0xFF steps -1,
    // and two keys go down.
    panel.decode(data(report({{23, 0x05}, {24, 2}, {18, 0x13}, {8, 0xFF}})), {true, false, TestStop}, &view);
    QCOMPARE(view.events, (QStringList{"1:18=1", "1:24=1", "2:2=-1", "6:0=3"}));
    view.events.clear();
    panel.decode(data(report({{23, 0x01}, {18, 0x03}})), {true, false, TestStop}, &view);
    // Both keys are released. The unchanged mode and a zero encoder produce no calls.
    QCOMPARE(view.events, (QStringList{"1:18=0", "1:24=0"}));
    QVERIFY(vars.log.isEmpty());
    // The edges seen in window mode are consumed: back in normal mode a held key writes nothing.
    vars.set(ApPower, 1);
    // The AP key is still held but was seen in window mode and writes nothing. XpdrSelect reads 0,
    // so mode 3 is written.
    panel.decode(data(report({{23, 0x01}, {18, 0x03}})), {}, nullptr);
    QCOMPARE(vars.log, (QStringList{"transponder.select=3"}));
}

QTEST_MAIN(TstTorvanePanel)
#include "tst_torvanepanel.moc"
