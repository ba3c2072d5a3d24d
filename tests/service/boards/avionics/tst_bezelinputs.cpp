// The bezels' input reports without a board: which variable each report byte
// and bit writes, in which order, and what a window hears instead.
#include "support/DevFakeClock.h"

#include "service/boards/avionics/DravelTables.h"
#include "service/boards/avionics/PelcorInputs.h"
#include "service/boards/avionics/SornetTables.h"

#include <QtTest>

namespace {

// Every write and event as one text line: "name=value" or "key:event=level" / "knob:event=steps".
class RecordingSink : public Bezel::Sink
{
public:
    // Keeps only a reference to the names, so the vector passed in must outlive the sink; every
    // test here passes a table owned by a decoder or unit model.
    explicit RecordingSink(const std::vector<QByteArray> &names) : m_names(names) {}

    // Step writes and key writes print the same way ("name=value"), so the tables tell them apart
    // only by the variable name's suffix (.encoder against .push, .event or .select).
    void writeSteps(int var, int steps) override { lines << name(var) + '=' + QString::number(steps); }
    void writeKey(int var, quint8 value) override { lines << name(var) + '=' + QString::number(value); }
    // Window events carry a numeric event id rather than a variable, so they print as
    // "key:id=level" and never go through name().
    void keyEvent(int event, int level) override { lines << QStringLiteral("key:%1=%2").arg(event).arg(level); }
    void knobEvent(int event, int steps) override { lines << QStringLiteral("knob:%1=%2").arg(event).arg(steps); }

    // Returns everything recorded so far and empties the list, so each comparison sees only what
    // happened since the last take; pelcorAcceleratedKnobs relies on this between its three
    // checks.
    QStringList take()
    {
        const QStringList out = lines;
        lines.clear();
        return out;
    }

    QStringList lines;

private:
    QString name(int var) const
    {
        // An index outside the table becomes a "#bad N" line, so a wrong variable index shows up
        // as a mismatch in the comparison rather than reading past the vector.
        if (var < 0 || size_t(var) >= m_names.size())
            return QStringLiteral("#bad %1").arg(var);
        // Without the "var:" prefix and the model word, to keep the tables short.
        QString n = QString::fromLatin1(m_names[size_t(var)]);
        // Cuts through the first dot: "var:pelcor.pfd1.nav.knob.volume.encoder" has its first dot
        // at index 10, so mid(11) leaves "pfd1.nav.knob.volume.encoder"; a name without a dot gets
        // indexOf -1, and mid(0) keeps it whole.
        return n.mid(n.indexOf(QLatin1Char('.')) + 1);
    }
    const std::vector<QByteArray> &m_names;
};

// A report from "byte=value" items (value in hex), e.g. {"0=01", "15=01"}.
QByteArray report(int size, const QStringList &items)
{
    // Every byte not named in items stays zero, so a row lists only the bytes it sets.
    QByteArray r(size, '\0');
    for (const QString &item : items) {
        const QStringList kv = item.split(QLatin1Char('='));
        // The value is parsed as hex and stored as a raw byte: "1=ff" puts 0xFF in byte 1, which a
        // knob byte reads as -1, and "14=80" puts 0x80 there, read as -128.
        r[kv[0].toInt()] = char(kv[1].toInt(nullptr, 16));
    }
    return r;
}

// The pointer is valid only while b lives; a temporary report passed straight in, as in the crs2
// check of pelcorAcceleratedKnobs, lasts until the end of the full expression, which covers the
// decode call.
const quint8 *u8(const QByteArray &b) { return reinterpret_cast<const quint8 *>(b.constData()); }

} // namespace

using Items = QStringList;

class TstBezelInputs : public QObject
{
    Q_OBJECT

private slots:
    void pelcorNamesFollowTheCatalogueOrder();
    void pelcorWrites_data();
    void pelcorWrites();
    void pelcorAcceleratedKnobs();
    void pelcorWindowEvents_data();
    void pelcorWindowEvents();
    void unitWrites_data();
    void unitWrites();
    void unitWindowEvents_data();
    void unitWindowEvents();
};

// Pins the catalogue layout that the index-based decoder depends on: 271 names, three bezel blocks
// of 59 each starting at 0, 59 and 118, the audio block from 177, the autopilot panel from 223 and
// the ADF from 260 to 270, with the C array in the same order as the vector.
void TstBezelInputs::pelcorNamesFollowTheCatalogueOrder()
{
    const std::vector<QByteArray> &names = DevPelcor_v1_00::variableNames();
    QCOMPARE(int(names.size()), 271);
    QCOMPARE(names.front(), QByteArray("var:pelcor.pfd1.nav.knob.volume.encoder"));
    QCOMPARE(names[59], QByteArray("var:pelcor.pfd2.nav.knob.volume.encoder"));
    QCOMPARE(names[118], QByteArray("var:pelcor.mfd.nav.knob.volume.encoder"));
    QCOMPARE(names[177], QByteArray("var:pelcor.audio.com1_mic.push"));
    QCOMPARE(names[223], QByteArray("var:pelcor.ap.hdg.push"));
    QCOMPARE(names[260], QByteArray("var:pelcor.adf.power.select"));
    QCOMPARE(names.back(), QByteArray("var:pelcor.adf.knob.push"));
    QCOMPARE(QByteArray(DevPelcor_v1_00::variableNameArray()[270]), names.back());
    QCOMPARE(int(DevDravel_v1_00::unitModel().names.size()), 26);
    QCOMPARE(int(DevSornet_v1_00::unitModel().names.size()), 14);
}

// Byte 0 picks what decodes a report: in these rows bits 0 to 2 enable the three bezel units, bits
// 3, 4 and 5 the audio, autopilot and ADF panels, bit 6 the bezel's AP keys and bit 7 layout A
// instead of B.
void TstBezelInputs::pelcorWrites_data()
{
    QTest::addColumn<Items>("last");
    QTest::addColumn<Items>("now");
    QTest::addColumn<Items>("writes");

    // Knob bytes are signed 8-bit step counts, so 0xFF is -1 and 0x80 is -128.
    QTest::newRow("knob 0xFF writes -1") << Items{"0=01"} << Items{"0=01", "1=ff"}
                                         << Items{"pfd1.nav.knob.volume.encoder=-1"};
    QTest::newRow("knob 0x80 writes -128") << Items{"0=01"} << Items{"0=01", "14=80"}
                                           << Items{"pfd1.fms.knob.large.encoder=-128"};
    // Keys are written only on a change, but knob bytes hold steps taken since the last report, so
    // an identical report still writes its knob (next row).
    QTest::newRow("identical report writes nothing") << Items{"0=01", "15=01"} << Items{"0=01", "15=01"} << Items{};
    QTest::newRow("identical report: its steps are new steps") << Items{"0=01", "2=03"} << Items{"0=01", "2=03"}
        << Items{"pfd1.nav.knob.small.encoder=3"};
    QTest::newRow("pfd1 and pfd2 both decode the bezel") << Items{"0=05"} << Items{"0=05", "15=01"}
        << Items{"pfd1.nav.knob.volume.push=1", "pfd2.nav.knob.volume.push=1"};
    QTest::newRow("all three units, pfd1 pfd2 mfd") << Items{"0=07"} << Items{"0=07", "19=01"}
        << Items{"pfd1.softkey11.push=1", "pfd2.softkey11.push=1", "mfd.softkey11.push=1"};
    // 0x38 enables only the three panels, so bezel bytes 1 and 15 are skipped even though they are
    // set.
    QTest::newRow("no unit bit: the bezel is ignored") << Items{"0=38"} << Items{"0=38", "1=05", "15=ff"} << Items{};
    QTest::newRow("15.3 is the autopilot panel's ALT key") << Items{"0=02"} << Items{"0=02", "15=08"}
                                                           << Items{"ap.alt.push=1"};
    QTest::newRow("layout A on the MFD writes pfd1's AP key") << Items{"0=c2"} << Items{"0=c2", "16=04"}
                                                              << Items{"pfd1.ap.ap.push=1"};
    QTest::newRow("layout B on the MFD writes its own") << Items{"0=42"} << Items{"0=42", "16=04"}
                                                        << Items{"mfd.ap.ap.push=1"};
    QTest::newRow("layout A and B keys differ") << Items{"0=c1"} << Items{"0=c1", "16=08", "17=09"}
        << Items{"pfd1.ap.fd.push=1", "pfd1.ap.yd.push=1", "pfd1.ap.vnv.push=1"};
    QTest::newRow("layout B") << Items{"0=41"} << Items{"0=41", "16=08", "17=09"}
        << Items{"pfd1.ap.hdg.push=1", "pfd1.ap.fd.push=1", "pfd1.ap.bc.push=1"};
    QTest::newRow("bit 6 clear: the bezel's AP keys are not written") << Items{"0=01"}
        << Items{"0=01", "16=fc", "17=3f"} << Items{};
    // Turning bit 6 on does not count as pressing a key that was already down; only a change in
    // the key's own bit writes.
    QTest::newRow("a key held while bit 6 came on writes nothing") << Items{"0=01", "16=04"}
        << Items{"0=41", "16=04"} << Items{};
    // Event keys write 1 on press and 3 on release, while push keys write only the press (see "a
    // push's release writes nothing").
    QTest::newRow("fms.clr.event press") << Items{"0=01"} << Items{"0=01", "19=10"} << Items{"pfd1.fms.clr.event=1"};
    QTest::newRow("fms.clr.event release") << Items{"0=01", "19=10"} << Items{"0=01"} << Items{"pfd1.fms.clr.event=3"};
    QTest::newRow("a push's release writes nothing") << Items{"0=01", "19=08"} << Items{"0=01"} << Items{};
    // Both joystick bytes are all ones, but only five bits have variables; the rest write nothing.
    QTest::newRow("joystick bits, and the empty ones") << Items{"0=01"} << Items{"0=01", "20=ff", "21=ff"}
        << Items{"pfd1.joystick.center.push=1", "pfd1.joystick.up.push=1", "pfd1.joystick.right.push=1",
                 "pfd1.joystick.down.push=1", "pfd1.joystick.left.push=1"};
    // Knobs are written before keys whatever their byte positions: byte 3 (0xFE, -2) and byte 9
    // (2) come out ahead of the key in byte 15.
    QTest::newRow("knobs first, then keys") << Items{"0=01"} << Items{"0=01", "15=20", "9=02", "3=fe"}
        << Items{"pfd1.nav.knob.large.encoder=-2", "pfd1.com.knob.large.encoder=2", "pfd1.com.knob.push=1"};
    QTest::newRow("autopilot panel") << Items{"0=10"} << Items{"0=10", "24=03", "25=fd", "27=e1", "29=07"}
        << Items{"ap.alt_knob.encoder=3", "ap.vs_knob.encoder=-3", "ap.hdg.knob.push=1", "ap.hdg.push=1",
                 "ap.apr.push=1", "ap.nav.push=1", "ap.yd.push=1", "ap.vnv.push=1", "ap.spd.push=1"};
    QTest::newRow("autopilot panel off") << Items{"0=00"} << Items{"0=00", "24=03", "28=ff"} << Items{};
    QTest::newRow("audio panel") << Items{"0=08"} << Items{"0=08", "30=01", "31=ff", "34=41"}
        << Items{"audio.pass.knob.copilot.encoder=1", "audio.pass.knob.pilot.encoder=-1", "audio.spkr.push=1",
                 "audio.display_backup.push=1"};
    QTest::newRow("ADF power on") << Items{"0=20"} << Items{"0=20", "37=02"} << Items{"adf.power.select=1"};
    QTest::newRow("ADF power off") << Items{"0=20", "37=02"} << Items{"0=20"} << Items{"adf.power.select=0"};
    QTest::newRow("ADF knobs and keys") << Items{"0=20"} << Items{"0=20", "35=01", "36=02", "37=7d"}
        << Items{"adf.knob.small.encoder=1", "adf.knob.large.encoder=2", "adf.knob.push=1", "adf.adf.push=1",
                 "adf.bfo.push=1", "adf.frq.push=1", "adf.flt_et.push=1", "adf.set_rst.push=1"};
    // Byte 28 is set in both reports, so only the new ADF knob step appears.
    QTest::newRow("a held key is not written again") << Items{"0=38", "28=01"} << Items{"0=38", "28=01", "35=01"}
        << Items{"adf.knob.small.encoder=1"};
}

// decode takes the current report first and the previous one second; a fake clock exists for every
// decode because knob output depends on the time between steps (see pelcorAcceleratedKnobs).
void TstBezelInputs::pelcorWrites()
{
    QFETCH(Items, last);
    QFETCH(Items, now);
    QFETCH(Items, writes);
    DevFakeClock clock;
    DevPelcor_v1_00::InputDecoder decoder;
    RecordingSink sink(DevPelcor_v1_00::variableNames());
    const QByteArray l = report(38, last), r = report(38, now);
    decoder.decode(u8(r), u8(l), sink);
    QCOMPARE(sink.take(), writes);
}

// The same 2 steps on the pfd1 heading knob give 2 after a long gap, 38 when repeated 10 ms later
// and 2 again after 100 ms, so the value written depends on the time since that knob's last step.
void TstBezelInputs::pelcorAcceleratedKnobs()
{
    DevFakeClock clock;
    DevPelcor_v1_00::InputDecoder decoder;
    RecordingSink sink(DevPelcor_v1_00::variableNames());
    // Byte 0 is 0x11: the first bezel unit plus the autopilot panel; byte 4 carries pfd1's heading
    // knob.
    const QByteArray zero = report(38, {"0=11"});
    const QByteArray two = report(38, {"0=11", "4=02"});
    clock.advance(1000);
    decoder.decode(u8(two), u8(zero), sink);
    clock.advance(10);
    decoder.decode(u8(two), u8(zero), sink);
    clock.advance(100);
    decoder.decode(u8(two), u8(zero), sink);
    QCOMPARE(sink.take(), (Items{"pfd1.hdg.knob.encoder=2", "pfd1.hdg.knob.encoder=38", "pfd1.hdg.knob.encoder=2"}));

    // The panel's heading and course knobs share the one accelerator; its
    // altitude knob is not accelerated; two steps within 1 ms count as 1 ms.
    const QByteArray panel = report(38, {"0=11", "22=01", "23=ff", "24=01"});
    // The heading step and the course step arrive in one decode, so the course knob sees a gap
    // under 1 ms from the heading step through the shared accelerator, which is why a single -1
    // step becomes -195.
    clock.advance(30);
    decoder.decode(u8(panel), u8(zero), sink);
    QCOMPARE(sink.take(), (Items{"ap.hdg.knob.encoder=6", "ap.crs1.knob.encoder=-195", "ap.alt_knob.encoder=1"}));
    clock.advance(65);
    // 0x80 on the crs2 knob is written as -128 after a 65 ms gap.
    decoder.decode(u8(report(38, {"0=11", "26=80"})), u8(zero), sink);
    QCOMPARE(sink.take(), Items{"ap.crs2.knob.encoder=-128"});
}

// Each row also says whether the window asked for a full refresh; expected output is event ids,
// not variable names.
void TstBezelInputs::pelcorWindowEvents_data()
{
    QTest::addColumn<Items>("last");
    QTest::addColumn<Items>("now");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<Items>("events");

    // With refresh, every bit of byte 0 is reported as keys 51 to 58 by bit position: 0x21 sets
    // bits 0 and 5, so keys 51 and 56 come out at 1, followed by key 0 at 0.
    QTest::newRow("first report after attaching") << Items{"0=21"} << Items{"0=21"} << true
        << Items{"key:51=1", "key:52=0", "key:53=0", "key:54=0", "key:55=0", "key:56=1", "key:57=0", "key:58=0",
                 "key:0=0"};
    // Without refresh only the changed bit is raised: 0x01 to 0x03 changes bit 1, so key 52.
    QTest::newRow("a changed configuration bit") << Items{"0=01"} << Items{"0=03"} << false << Items{"key:52=1"};
    // Byte 1 at 0xFD raises knob 22 with -3, while byte 2 going from 1 to 0 raises nothing.
    QTest::newRow("knob -3, a zero knob raises nothing") << Items{"0=01", "2=01"} << Items{"0=01", "1=fd"} << false
        << Items{"knob:22=-3"};
    // As with writes, knob steps are raised again for an identical report, but no key is.
    QTest::newRow("knob steps in a report identical to the last") << Items{"0=29", "1=02", "35=01"}
        << Items{"0=29", "1=02", "35=01"} << false << Items{"knob:22=2", "knob:1=1"};
    QTest::newRow("key down") << Items{"0=01"} << Items{"0=01", "15=01"} << false << Items{"key:63=1"};
    QTest::newRow("key held: nothing") << Items{"0=01", "15=01"} << Items{"0=01", "15=01"} << false << Items{};
    QTest::newRow("key up") << Items{"0=01", "15=01"} << Items{"0=01"} << false << Items{"key:63=0"};
    // With bit 6 clear the AP key in byte 16 is dropped, while bit 6 of byte 17 still raises key
    // 87.
    QTest::newRow("AP keys only with bit 6") << Items{"0=01"} << Items{"0=01", "16=04", "17=40"} << false
        << Items{"key:87=1"};
    QTest::newRow("AP keys, the same numbers in both layouts") << Items{"0=c4"} << Items{"0=c4", "16=04"} << false
        << Items{"key:75=1"};
    // For panels, events follow the bytes in order, with knobs and keys interleaved, unlike the
    // knobs-first order of writes.
    QTest::newRow("panels") << Items{"0=38"} << Items{"0=38", "22=02", "28=02", "31=01", "33=01", "37=03"} << false
        << Items{"knob:6=2", "key:15=1", "knob:7=1", "key:33=1", "key:1=1", "key:0=1"};
    // The window gets the raw step count (5), not the accelerated value that a write would carry.
    QTest::newRow("accelerated knobs are reported as they came") << Items{"0=10"} << Items{"0=10", "23=05"} << false
        << Items{"knob:4=5"};
}

void TstBezelInputs::pelcorWindowEvents()
{
    QFETCH(Items, last);
    QFETCH(Items, now);
    QFETCH(bool, refresh);
    QFETCH(Items, events);
    DevFakeClock clock;
    DevPelcor_v1_00::InputDecoder decoder;
    RecordingSink sink(DevPelcor_v1_00::variableNames());
    const QByteArray l = report(38, last), r = report(38, now);
    decoder.emitEvents(u8(r), u8(l), refresh, sink);
    QCOMPARE(sink.take(), events);
}

// The dravel column picks which unit model decodes the row; both share Bezel::decodeUnit.
void TstBezelInputs::unitWrites_data()
{
    QTest::addColumn<bool>("dravel");
    QTest::addColumn<Items>("last");
    QTest::addColumn<Items>("now");
    QTest::addColumn<Items>("writes");

    // Like the Pelcor event keys, MSG writes 1 on press, nothing while held and 3 on release.
    QTest::newRow("Dravel MSG press") << true << Items{} << Items{"0=80"} << Items{"u1.msg.event=1"};
    QTest::newRow("Dravel MSG held") << true << Items{"0=80"} << Items{"0=80"} << Items{};
    QTest::newRow("Dravel MSG release") << true << Items{"0=80"} << Items{} << Items{"u1.msg.event=3"};
    // A knob byte is written again for an identical report because it holds new steps.
    QTest::newRow("Dravel knob on an identical report") << true << Items{"5=02"} << Items{"5=02"}
        << Items{"u1.com_nav.coarse.encoder=2"};
    // Writes follow the model's table order, which places each encoder among the keys instead of
    // putting knobs first; byte 8 at 0xFB gives the cursor page knob -5.
    QTest::newRow("Dravel write order") << true << Items{}
        << Items{"0=ff", "1=ff", "2=03", "3=01", "4=02", "5=03", "6=04", "7=05", "8=fb"}
        << Items{"u1.com_swap.push=1", "u1.com_volume.encoder=1", "u1.com_volume.push=1", "u1.nav_swap.push=1",
                 "u1.nav_volume.encoder=2", "u1.nav_volume.push=1", "u1.cdi.push=1", "u1.obs.push=1",
                 "u1.msg.event=1", "u1.fpl.push=1", "u1.vnav.push=1", "u1.proc.push=1", "u1.zoom_out.push=1",
                 "u1.zoom_in.push=1", "u1.direct_to.push=1", "u1.menu.push=1", "u1.clear.event=1",
                 "u1.enter.push=1", "u1.com_nav.toggle.push=1", "u1.com_nav.coarse.encoder=3",
                 "u1.com_nav.fine.encoder=4", "u1.cursor.push=1", "u1.cursor.group.encoder=5",
                 "u1.cursor.page.encoder=-5"};
    // Byte 2's upper six bits have no variables, so 0xFC writes nothing.
    QTest::newRow("Dravel empty bits") << true << Items{} << Items{"2=fc"} << Items{};
    // 0x22 sets bits 1 and 5, the home keys of the first and second units.
    QTest::newRow("Sornet both HOME keys down") << false << Items{} << Items{"0=22"}
        << Items{"u1.home.event=1", "u2.home.event=1"};
    QTest::newRow("Sornet both HOME keys up") << false << Items{"0=22"} << Items{}
        << Items{"u1.home.event=3", "u2.home.event=3"};
    // Byte 4 at 0xFF and byte 6 at 0x80 show the signed reading: -1 and -128.
    QTest::newRow("Sornet write order") << false << Items{}
        << Items{"0=ff", "1=01", "2=02", "3=03", "4=ff", "5=fe", "6=80"}
        << Items{"u1.volume.push=1", "u1.home.event=1", "u1.direct_to.push=1", "u1.knob.push=1",
                 "u1.volume.encoder=1", "u1.knob_large.encoder=2", "u1.knob_small.encoder=3", "u2.volume.push=1",
                 "u2.home.event=1", "u2.direct_to.push=1", "u2.knob.push=1", "u2.volume.encoder=-1",
                 "u2.knob_large.encoder=-2", "u2.knob_small.encoder=-128"};
}

// Both reports are sized from the model, and decodeUnit takes the current report before the
// previous one.
void TstBezelInputs::unitWrites()
{
    QFETCH(bool, dravel);
    QFETCH(Items, last);
    QFETCH(Items, now);
    QFETCH(Items, writes);
    const Bezel::UnitModel &model = dravel ? DevDravel_v1_00::unitModel() : DevSornet_v1_00::unitModel();
    RecordingSink sink(model.names);
    const QByteArray l = report(model.reportSize, last), r = report(model.reportSize, now);
    Bezel::decodeUnit(model, u8(r), u8(l), sink);
    QCOMPARE(sink.take(), writes);
}

void TstBezelInputs::unitWindowEvents_data()
{
    QTest::addColumn<bool>("dravel");
    QTest::addColumn<Items>("last");
    QTest::addColumn<Items>("now");
    QTest::addColumn<Items>("events");

    // On the Dravel, a knob that drops to zero raises a 0 event; the Sornet raises nothing in the
    // same case (see below).
    QTest::newRow("Dravel key down and a stopped knob") << true << Items{"3=05"} << Items{"1=80"}
        << Items{"key:15=1", "knob:0=0"};
    // "0=11" comes after "0=10" and overwrites byte 0, so bits 0 and 4 are set and raise keys 0
    // and 4.
    QTest::newRow("Dravel keys by number, then knobs") << true << Items{} << Items{"0=10", "2=02", "8=01", "0=11"}
        << Items{"key:0=1", "key:4=1", "key:17=1", "knob:5=1"};
    // An unchanged unit report raises nothing, not even its non-zero knob, unlike the Pelcor
    // window events above.
    QTest::newRow("Dravel unchanged report") << true << Items{"3=05"} << Items{"3=05"} << Items{};
    QTest::newRow("Sornet: a knob that stops raises nothing") << false << Items{"1=05"} << Items{"0=01"}
        << Items{"key:0=1"};
    // Once any byte changes, every non-zero knob is raised, including byte 1, which holds the same
    // 5 as before.
    QTest::newRow("Sornet: every non-zero knob of a changed report") << false << Items{"1=05"}
        << Items{"1=05", "0=80", "6=ff"} << Items{"knob:0=5", "key:7=1", "knob:5=-1"};
    QTest::newRow("Sornet key up") << false << Items{"0=02"} << Items{} << Items{"key:1=0"};
}

void TstBezelInputs::unitWindowEvents()
{
    QFETCH(bool, dravel);
    QFETCH(Items, last);
    QFETCH(Items, now);
    QFETCH(Items, events);
    const Bezel::UnitModel &model = dravel ? DevDravel_v1_00::unitModel() : DevSornet_v1_00::unitModel();
    RecordingSink sink(model.names);
    const QByteArray l = report(model.reportSize, last), r = report(model.reportSize, now);
    // unitEvents has no refresh flag, unlike the Pelcor decoder's emitEvents.
    Bezel::unitEvents(model, u8(r), u8(l), sink);
    QCOMPARE(sink.take(), events);
}

QTEST_GUILESS_MAIN(TstBezelInputs)
#include "tst_bezelinputs.moc"
