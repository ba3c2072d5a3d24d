// The "var:" domain of the plug-in program against the simulator stand-in, as
// separate processes: catalogue finds, values kept in the plug-in, and writes
// that reach the simulator as events.
#include "SimRig.h"

#include <cstring>
#include <limits>

using namespace SimRigTools;
using Client = VarProtocolClient;

namespace {

// Domain byte put in front of every item this file finds, reads or writes. Each FindResult below
// echoes it back as its first field.
constexpr quint8 Universal = 3;

// Copies the object representation of v, in host byte order, into an array of exactly sizeof(v)
// bytes. The tests build and compare every raw item value this way.
template <typename T>
QByteArray bytes(T v)
{
    QByteArray b(int(sizeof v), '\0');
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Reverse of bytes(). When the array's size is not sizeof(T), it returns a value-initialised T, so
// an empty or short reply reads as zero instead of copying past the data.
template <typename T>
T as(const QByteArray &b)
{
    T v{};
    if (b.size() == int(sizeof v))
        std::memcpy(&v, b.constData(), sizeof v);
    return v;
}

} // namespace

// Drives one plug-in process through one shared connection. QtTest runs the private slots in
// declaration order, and values written by earlier slots stay in the plug-in for later ones. For
// example, item 16 still holds -300 from memoryValuesAreSharedByClients when boundsEndTheRequest
// reads it.
class TstUniversalProvider : public QObject
{
    Q_OBJECT

    SimRig *m_rig = nullptr;
    // Connected by startServing in initTestCase. It is closed in cleanupTestCase, or earlier in
    // altitudeLockPushInPrepar3D.
    Client m_client;

    // Keeps only the id of the find result, for checks where the other fields do not matter.
    quint16 idOf(const char *name) { return m_client.findOne(Universal, name).id; }

private slots:
    // Starts the shared rig and connects m_client to it; every later slot depends on this
    // succeeding.
    void initTestCase()
    {
        m_rig = new SimRig;
        QVERIFY(m_rig->startServing(m_client));
    }

    void cleanupTestCase()
    {
        // The connection is closed before the rig goes. After the Prepar3D slot m_rig is null, and
        // deleting a null pointer does nothing.
        m_client.close();
        delete m_rig;
    }

    void findsCatalogueNames()
    {
        // Lookups match names exactly. The upper-case spelling and the unknown name both give an
        // all-zero result after the domain byte, the same as var_none.
        QCOMPARE(m_client.findOne(Universal, "varbase.general.name"), (Client::FindResult{3, 1, 11, 32, 1}));
        QCOMPARE(m_client.findOne(Universal, "uni.system.general.action.service.value"),
                 (Client::FindResult{3, 805, 2, 1, 3}));
        QCOMPARE(m_client.findOne(Universal, "var_none"), (Client::FindResult{3, 0, 0, 0, 0}));
        QCOMPARE(m_client.findOne(Universal, "var_eof"), (Client::FindResult{3, 806, 13, 0, 4}));
        QCOMPARE(m_client.findOne(Universal, "VARBASE.GENERAL.NAME"), (Client::FindResult{3, 0, 0, 0, 0}));
        QCOMPARE(m_client.findOne(Universal, "uni.nope"), (Client::FindResult{3, 0, 0, 0, 0}));
        // Two listed names carry a trailing blank; clients look them up without it.
        QCOMPARE(idOf("uni.navigation.nav1.localizer.course.degrees"), quint16(617));
        // A second connection shows that finding an id does not depend on the first client's
        // state.
        Client second;
        QVERIFY(second.connectTo(m_rig->port));
        QCOMPARE(second.findOne(Universal, "uni.avionics.heading_bug.degrees").id, quint16(368));
    }

    void readsKeepItemsAligned()
    {
        bool ok = false;
        // Four items go in one request. The reply is their values back to back in request order,
        // with no separators.
        const QByteArray values = m_client.read({{Universal, 1, {}}, {Universal, 805, {}}, {Universal, 25, {}},
                                                 {Universal, 2, {}}}, &ok);
        QVERIFY(ok);
        // 32 + 1 + a bezel push with nothing to read (zeros) + 2.
        QCOMPARE(values.size(), 32 + 1 + 1 + 2);
        // The first value is 32 bytes whose text begins with the product name and a NUL. The last
        // two bytes decode as 21.
        QVERIFY(values.startsWith(QByteArray("Velmora VarBase\0", 16)));
        QCOMPARE(as<quint16>(values.right(2)), quint16(21));
    }

    void memoryValuesAreSharedByClients()
    {
        // A second connection proves the values live in the plug-in, not in the connection that
        // wrote them.
        Client other;
        QVERIFY(other.connectTo(m_rig->port));
        // Mixed widths: two unsigned bytes, a signed byte -5 and a signed 32-bit -300. The read
        // below returns the same 1 + 1 + 1 + 4 = 7 bytes.
        QVERIFY(m_client.write({{Universal, 805, bytes<quint8>(5)}, {Universal, 371, bytes<quint8>(2)},
                                {Universal, 12, bytes<qint8>(-5)}, {Universal, 16, bytes<qint32>(-300)}}));
        QCOMPARE(other.read({{Universal, 805, {}}, {Universal, 371, {}}, {Universal, 12, {}}, {Universal, 16, {}}}),
                 bytes<quint8>(5) + bytes<quint8>(2) + bytes<qint8>(-5) + bytes<qint32>(-300));
        // The 64-byte text item is written whole, zero-padded after "hello", so the read-back can
        // be compared byte for byte.
        QByteArray text(64, '\0');
        text.replace(0, 5, "hello");
        QVERIFY(other.write({{Universal, 22, text}}));
        QCOMPARE(m_client.read({{Universal, 22, {}}}), text);
        // Item 1 accepts the write without failing, but its text stays the product name.
        QVERIFY(m_client.write({{Universal, 1, QByteArray(32, 'x')}}));
        QVERIFY(m_client.read({{Universal, 1, {}}}).startsWith("Velmora VarBase"));
    }

    void writesReachTheSimulator()
    {
        // Events are cleared first so the comparison sees only what these writes cause.
        m_rig->simctl({"events", "--clear"});
        // Signed counts become repeated events. -4 gives four KOHLSMAN_DEC, 1 gives one
        // ATTITUDE_CAGE_BUTTON and 2 gives two HEADING_BUG_INC, seven lines in all.
        QVERIFY(m_client.write({{Universal, 360, bytes<qint16>(-4)}, {Universal, 362, bytes<quint8>(1)},
                                {Universal, 366, bytes<qint16>(2)}}));
        // Seven lines hold six newlines because the last has none. Every later wait on events
        // counts lines the same way.
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 6; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}),
                 QStringLiteral("KOHLSMAN_DEC 0 0\nKOHLSMAN_DEC 0 0\nKOHLSMAN_DEC 0 0\nKOHLSMAN_DEC 0 0\n"
                                "ATTITUDE_CAGE_BUTTON 0 0\nHEADING_BUG_INC 0 0\nHEADING_BUG_INC 0 0"));

        // The bug is set to the gyro heading in whole degrees.
        m_rig->simctl({"set", "PLANE HEADING DEGREES GYRO", "123.75"});
        // Waits until the plug-in has picked up the simulator value. Before that the read may be
        // empty, and as() then gives 0.
        QVERIFY(waitFor([&] { return as<float>(m_client.read({{Universal, 368, {}}})) == 123.75f; }));
        QVERIFY(waitFor([&] {
            // The write is repeated inside the wait because the plug-in may not yet hold the
            // heading when it first handles the push. 123.75 truncates to 123 in both event
            // arguments.
            m_client.write({{Universal, 367, bytes<quint8>(1)}});
            return m_rig->simctl({"events", "--clear"}).endsWith(QLatin1String("HEADING_BUG_SET 123 123"));
        }));
        m_rig->simctl({"set", "GYRO DRIFT ERROR", "-1.5"});
        // The drift error set in the simulator comes back unchanged through item 365.
        QVERIFY(waitFor([&] { return as<float>(m_client.read({{Universal, 365, {}}})) == -1.5f; }));
    }

    void timeLightsAndCabin()
    {
        m_rig->simctl({"events", "--clear"});
        // 43200 + 1800 + 59 = 45059 gives hours 12 and minutes 30; the 59 produces no event. 86400
        // + 3600 = 90000 gives zulu hours 1 and minutes 0, with no trace of the extra day. Item
        // 542's 100 becomes ZULU_DAY_SET 100, and no event from item 557 is expected.
        QVERIFY(m_client.write({{Universal, 543, bytes<quint32>(43200 + 1800 + 59)},
                                {Universal, 544, bytes<quint32>(86400 + 3600)}, {Universal, 542, bytes<quint16>(100)},
                                {Universal, 557, bytes<qint32>(8000)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 4; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}),
                 QStringLiteral("CLOCK_HOURS_SET 12 12\nCLOCK_MINUTES_SET 30 30\nZULU_HOURS_SET 1 1\n"
                                "ZULU_MINUTES_SET 0 0\nZULU_DAY_SET 100 100"));

        m_rig->simctl({"set", "PRESSURIZATION CABIN ALTITUDE RATE", "5"});
        m_rig->simctl({"set", "PRESSURIZATION PRESSURE DIFFERENTIAL", "144"});
        m_rig->simctl({"set", "LOCAL TIME", "45296"});
        // Set values come back transformed. A cabin rate of 5 reads as 300.0, sixty times the set
        // value. A differential of 144 reads as 1.0 within 1e-5. Local time 45296 reads back
        // through item 543 as a whole number.
        QVERIFY(waitFor([&] { return as<float>(m_client.read({{Universal, 560, {}}})) == 300.0f; }));
        QVERIFY(waitFor([&] { return qAbs(as<float>(m_client.read({{Universal, 562, {}}})) - 1.0f) < 1e-5f; }));
        QVERIFY(waitFor([&] { return as<quint32>(m_client.read({{Universal, 543, {}}})) == 45296u; }));

        // A light is toggled only when the simulator's switch differs from the wanted position.
        m_rig->simctl({"set", "LIGHT LANDING", "1"});
        // Waits until the plug-in reports the landing light on, so the next write is compared with
        // the simulator's current switch.
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 547, {}}}) == bytes<quint8>(1); }));
        QVERIFY(m_client.write({{Universal, 547, bytes<quint8>(1)}}));
        // A missing event can only be checked after a fixed wait. 300 ms is the time allowed for a
        // toggle that must not come.
        QTest::qWait(300);
        QCOMPARE(m_rig->simctl({"events"}), QString());
        // Writing 0 while the switch is on differs, so one toggle goes out. The second wait lets
        // any extra event show before the exact comparison.
        QVERIFY(m_client.write({{Universal, 547, bytes<quint8>(0)}}));
        QVERIFY(waitFor([&] { return !m_rig->simctl({"events"}).isEmpty(); }));
        QTest::qWait(300);
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("LANDING_LIGHTS_TOGGLE 0 0"));
    }

    void autopilotFollowsItsState()
    {
        m_rig->simctl({"events", "--clear"});
        // A state-first push acts as if the mode were off until a value has arrived.
        QVERIFY(m_client.write({{Universal, 709, bytes<quint8>(1)}, {Universal, 708, bytes<quint8>(1)}}));
        QVERIFY(waitFor([&] { return !m_rig->simctl({"events"}).isEmpty(); }));
        // With no mode value received yet, writing 709 then 708 yields only AP_AIRSPEED_SET 1.
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("AP_AIRSPEED_SET 1 1"));
        m_rig->simctl({"set", "AUTOPILOT AIRSPEED HOLD", "1"});
        m_rig->simctl({"set", "AUTOPILOT MASTER", "1"});
        // Items 710 and 707 now read 2 and 1. The same pair of writes then gives AP_AIRSPEED_SET 0
        // and AP_MASTER, and 746's -2 gives two AP_SPD_VAR_DEC.
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 710, {}}, {Universal, 707, {}}}) == QByteArray("\x02\x01"); }));
        QVERIFY(m_client.write({{Universal, 709, bytes<quint8>(1)}, {Universal, 708, bytes<quint8>(1)},
                                {Universal, 746, bytes<qint16>(-2)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 3; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}),
                 QStringLiteral("AP_AIRSPEED_SET 0 0\nAP_MASTER 0 0\nAP_SPD_VAR_DEC 0 0\nAP_SPD_VAR_DEC 0 0"));

        // Lock only: 2; vertical hold only: 1; both: the last value stays.
        const auto lockStatus = [&] { return m_client.read({{Universal, 715, {}}}); };
        m_rig->simctl({"set", "AUTOPILOT ALTITUDE LOCK", "1"});
        QVERIFY(waitFor([&] { return lockStatus() == bytes<quint8>(2); }));
        m_rig->simctl({"set", "AUTOPILOT VERTICAL HOLD", "1"});
        // Item 742 reaching 2 shows the vertical hold has arrived. Item 715 still reads 2 because,
        // with both set, the earlier value is kept.
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 742, {}}}) == bytes<quint8>(2); }));
        QCOMPARE(lockStatus(), bytes<quint8>(2));
        m_rig->simctl({"set", "AUTOPILOT ALTITUDE LOCK", "0"});
        QVERIFY(waitFor([&] { return lockStatus() == bytes<quint8>(1); }));

        // The 2020 simulator takes the altitude hold as a push, 2 meaning the vertical-speed hold.
        QVERIFY(m_client.write({{Universal, 714, bytes<quint8>(2)}, {Universal, 714, bytes<quint8>(1)}}));
        // One newline means both events are in: 2 gives AP_VS_HOLD and 1 gives AP_ALT_HOLD, in
        // write order.
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 1; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("AP_VS_HOLD 0 0\nAP_ALT_HOLD 0 0"));

        // The current speed, truncated, becomes the hold speed.
        m_rig->simctl({"set", "AIRSPEED INDICATED", "-12.9"});
        QVERIFY(waitFor([&] {
            m_client.write({{Universal, 713, bytes<quint8>(1)}});
            // -12.9 becomes -12. The second argument, 4294967284, is the same 32 bits read
            // unsigned: 2^32 - 12.
            return m_rig->simctl({"events", "--clear"}).endsWith(QLatin1String("AP_SPD_VAR_SET -12 4294967284"));
        }));

        // The autothrottle write compares with the autothrottle, not the arm switch it reads.
        m_rig->simctl({"set", "AUTOPILOT THROTTLE ARM", "1"});
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 740, {}}}) == bytes<quint8>(1); }));
        // The arm switch already reads 1, yet the write still sends AUTO_THROTTLE_ARM because the
        // state compared is the autothrottle's. The wait after the first event checks that no
        // second one follows.
        QVERIFY(m_client.write({{Universal, 740, bytes<quint8>(1)}}));
        QVERIFY(waitFor([&] { return !m_rig->simctl({"events"}).isEmpty(); }));
        QTest::qWait(300);
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("AUTO_THROTTLE_ARM 0 0"));
    }

    void radiosReadAndTune()
    {
        m_rig->simctl({"set", "COM ACTIVE FREQUENCY:1", "118250000"});
        m_rig->simctl({"set", "HSI CDI NEEDLE:1", "-254"});
        m_rig->simctl({"set", "NAV DME:1", "10"});
        m_rig->simctl({"set", "NAV DMESPEED:1", "120"});
        m_rig->simctl({"set", "NAV VOR LATLONALT:1", "47.25,8.5,1400"});
        m_rig->simctl({"set", "NAV IDENT:1", "ZUE"});
        m_rig->simctl({"set", "NAV HAS GLIDE SLOPE:1", "-1"});
        const QList<Client::ValueItem> items = {{Universal, 571, {}}, {Universal, 616, {}}, {Universal, 621, {}},
                                                {Universal, 603, {}}, {Universal, 604, {}}, {Universal, 605, {}},
                                                {Universal, 607, {}}, {Universal, 609, {}}};
        QByteArray ident(32, '\0');
        ident.replace(0, 3, "ZUE");
        // COM 118250000 reads as 118250. The needle at -254 reads -2.0. DME 10 at speed 120 gives
        // 5.0, that is 10 / 120 × 60. The position comes next, then the ident padded to 32 bytes,
        // then 0 for a glide slope set to -1.
        const QByteArray expected = bytes<quint32>(118250000 / 1000) + bytes<float>(-2.0f) + bytes<float>(5.0f)
                                    + bytes<float>(47.25f) + bytes<float>(8.5f) + bytes<float>(1400.0f) + ident
                                    + bytes<quint8>(0);
        QVERIFY(waitFor([&] { return m_client.read(items) == expected; }));
        // A ground speed below one knot gives no time to the station.
        m_rig->simctl({"set", "NAV DMESPEED:1", "0.5"});
        // With speed 0.5, items 620 and 621 both read 0.0.
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 620, {}}, {Universal, 621, {}}})
                                     == bytes<float>(0.0f) + bytes<float>(0.0f); }));

        // The 2020 simulator selects the transmitter by number.
        m_rig->simctl({"events", "--clear"});
        // Three writes yield just two PILOT_TRANSMITTER_SET events, with arguments 0 and 1 in that
        // order.
        QVERIFY(m_client.write({{Universal, 569, bytes<quint8>(1)}, {Universal, 578, bytes<quint8>(1)},
                                {Universal, 675, bytes<qint16>(3)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 1; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("PILOT_TRANSMITTER_SET 0 0\nPILOT_TRANSMITTER_SET 1 1"));

        // With a standby ADF the active frequency is tuned through it.
        m_rig->simctl({"set", "ADF STANDBY AVAILABLE:1", "1"});
        QVERIFY(waitFor([&] {
            // A step of 2 goes through the standby: swap, two ADF_100_INC, swap back. The write
            // repeats until the plug-in has seen the standby flag.
            m_client.write({{Universal, 677, bytes<qint16>(2)}});
            return m_rig->simctl({"events", "--clear"})
                   == QLatin1String("ADF1_RADIO_SWAP 0 0\nADF_100_INC 0 0\nADF_100_INC 0 0\nADF1_RADIO_SWAP 0 0");
        }));
    }

    void fuelTanks()
    {
        m_rig->simctl({"set", "FUEL TANK LEFT MAIN CAPACITY", "26"});
        m_rig->simctl({"set", "FUEL TANK LEFT MAIN LEVEL", "0.5"});
        m_rig->simctl({"set", "FUEL TANK SELECTOR:1", "2"});
        // Capacity 26 at level 0.5 gives a quantity of 13.0 at item 529. The selector reads 2 at
        // item 521.
        QVERIFY(waitFor([&] {
            return m_client.read({{Universal, 528, {}}, {Universal, 529, {}}, {Universal, 521, {}}})
                   == bytes<float>(26.0f) + bytes<float>(13.0f) + bytes<quint8>(2);
        }));
        // The written quantity reaches the simulator's FUEL TANK LEFT MAIN QUANTITY as 20.5,
        // checked through get.
        QVERIFY(m_client.write({{Universal, 529, bytes<float>(20.5f)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"get", "FUEL TANK LEFT MAIN QUANTITY"}) == QLatin1String("20.5"); }));

        // A selector already where the simulator has it sends nothing.
        m_rig->simctl({"events", "--clear"});
        // 2 equals the simulator's selector and sends nothing. 3 differs and sends
        // FUEL_SELECTOR_SET 3.
        QVERIFY(m_client.write({{Universal, 521, bytes<quint8>(2)}, {Universal, 521, bytes<quint8>(3)}}));
        QVERIFY(waitFor([&] { return !m_rig->simctl({"events"}).isEmpty(); }));
        // The short wait lets a stray second event appear before the exact comparison.
        QTest::qWait(200);
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("FUEL_SELECTOR_SET 3 3"));
    }

    void electricalSwitches()
    {
        m_rig->simctl({"set", "ELECTRICAL MAIN BUS VOLTAGE", "27.5"});
        m_rig->simctl({"set", "ELECTRICAL BUS VOLTAGE:1", "11"});
        m_rig->simctl({"set", "ELECTRICAL BATTERY IS CHARGING", "1"});
        m_rig->simctl({"set", "GENERAL ENG MASTER ALTERNATOR:1", "1"});
        m_rig->simctl({"set", "ELECTRICAL MASTER BATTERY", "1"});
        // The 2020 build serves the main bus as the avionics bus and has no charging state.
        QVERIFY(waitFor([&] {
            // 27.5 appears at both 402 and 413. Item 404 reads 0 even though charging was set to
            // 1. The last three items read 1.
            return m_client.read({{Universal, 402, {}}, {Universal, 413, {}}, {Universal, 404, {}}, {Universal, 415, {}},
                                  {Universal, 416, {}}, {Universal, 405, {}}})
                   == bytes<float>(27.5f) + bytes<float>(27.5f) + bytes<quint8>(0) + bytes<quint8>(1)
                          + bytes<quint8>(1) + bytes<quint8>(1);
        }));

        m_rig->simctl({"events", "--clear"});
        // The battery is already on, so writing 1 sends nothing; the float 3.0 written to 401
        // sends nothing either.
        QVERIFY(m_client.write({{Universal, 405, bytes<quint8>(1)}, {Universal, 401, bytes<float>(3.0f)}}));
        QTest::qWait(300);
        QCOMPARE(m_rig->simctl({"events"}), QString());
        // 0 differs from the reported battery state, so exactly one toggle is expected.
        QVERIFY(m_client.write({{Universal, 405, bytes<quint8>(0)}}));
        QVERIFY(waitFor([&] { return !m_rig->simctl({"events"}).isEmpty(); }));
        QTest::qWait(300);
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("TOGGLE_MASTER_BATTERY 0 0"));
    }

    void axesAndGear()
    {
        m_rig->simctl({"events", "--clear"});
        // Aileron 0.5, 2.0 and -1.0 become -8192, -16384 and 16384; 2.0 is held at the range end.
        // Brake 0.25 and 0.0 become -8191 and -16383. Flaps -0.3 and 1.0 become 0 and 16384, and
        // trim 0.015 becomes 1. The second argument is the unsigned 32-bit reading, e.g. 2^32 -
        // 8192 = 4294959104.
        QVERIFY(m_client.write({{Universal, 379, bytes<float>(0.5f)}, {Universal, 379, bytes<float>(2.0f)},
                                {Universal, 379, bytes<float>(-1.0f)}, {Universal, 382, bytes<float>(0.25f)},
                                {Universal, 382, bytes<float>(0.0f)}, {Universal, 388, bytes<float>(-0.3f)},
                                {Universal, 388, bytes<float>(1.0f)}, {Universal, 380, bytes<float>(0.015f)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 7; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}),
                 QStringLiteral("AILERON_SET -8192 4294959104\nAILERON_SET -16384 4294950912\nAILERON_SET 16384 16384\n"
                                "AXIS_LEFT_BRAKE_SET -8191 4294959105\nAXIS_LEFT_BRAKE_SET -16383 4294950913\n"
                                "FLAPS_SET 0 0\nFLAPS_SET 16384 16384\nAILERON_TRIM_SET 1 1"));

        m_rig->simctl({"set", "AILERON TRIM PCT", "50"});
        m_rig->simctl({"set", "GEAR LEFT POSITION", "99.9"});
        m_rig->simctl({"set", "GEAR CENTER POSITION", "100"});
        QVERIFY(waitFor([&] {
            // Trim at 50 percent reads 0.5. The left gear at 99.9 gives 394 = 0, and the centre at
            // 100 gives 395 = 1. Item 397 reads 1 until the left gear reaches 100, then 0.
            return m_client.read({{Universal, 380, {}}, {Universal, 394, {}}, {Universal, 395, {}}, {Universal, 397, {}}})
                   == bytes<float>(0.5f) + bytes<quint8>(0) + bytes<quint8>(1) + bytes<quint8>(1);
        }));
        m_rig->simctl({"set", "GEAR LEFT POSITION", "100"});
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 397, {}}}) == bytes<quint8>(0); }));
    }

    void flightData()
    {
        m_rig->simctl({"set", "RADIO HEIGHT", "180"});
        m_rig->simctl({"set", "DECISION HEIGHT", "200"});
        m_rig->simctl({"set", "SIM ON GROUND", "1"});
        // A radio height of 180 below a decision height of 200 gives 760 = 1, and being on the
        // ground gives 747 = 1.
        QVERIFY(waitFor([&] {
            return m_client.read({{Universal, 760, {}}, {Universal, 747, {}}, {Universal, 777, {}}})
                   == bytes<quint8>(1) + bytes<quint8>(1) + bytes<quint8>(0);
        }));
        // Equal heights clear item 760, so only a strictly lower height sets it.
        m_rig->simctl({"set", "RADIO HEIGHT", "200"});
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 760, {}}}) == bytes<quint8>(0); }));

        m_rig->simctl({"events", "--clear"});
        // The latitude write reaches the simulator variable. Neither this write nor 749's adds an
        // event, as the exact list checked below holds only the pitot and decision-height ones.
        QVERIFY(m_client.write({{Universal, 766, bytes<float>(45.5f)}, {Universal, 749, bytes<float>(1.0f)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"get", "PLANE LATITUDE"}) == QLatin1String("45.5"); }));

        // The pitot heat is sent only when the written byte differs from the reported state.
        m_rig->simctl({"set", "PITOT HEAT", "1"});
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 780, {}}}) == bytes<quint8>(1); }));
        // 1 matches the reported pitot state and sends nothing, while 2 differs and sends
        // KEY_PITOT_HEAT_SET 2. 758's -1 gives one DECREASE_DECISION_HEIGHT.
        QVERIFY(m_client.write({{Universal, 780, bytes<quint8>(1)}, {Universal, 780, bytes<quint8>(2)},
                                {Universal, 758, bytes<qint16>(-1)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 1; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}),
                 QStringLiteral("KEY_PITOT_HEAT_SET 2 2\nDECREASE_DECISION_HEIGHT 0 0"));
    }

    // The 2020 simulator takes the bezels through the script channel.
    void bezelsAsScriptCommands()
    {
        // The module log records each script command as number, name and value. It is cleared so
        // it holds only what these writes send.
        m_rig->simctl({"module", "log", "--clear"});
        QVERIFY(m_client.write({{Universal, 35, bytes<quint8>(1)}, {Universal, 60, bytes<quint8>(1)},
                                {Universal, 40, bytes<quint8>(1)}, {Universal, 36, bytes<quint8>(2)},
                                {Universal, 84, bytes<quint8>(1)}, {Universal, 84, bytes<quint8>(3)},
                                {Universal, 26, bytes<qint16>(-2)}}));
        // Seven writes give five log lines, four newlines. The encoder carries its signed -2 as
        // the value.
        QVERIFY(waitFor([&] { return m_rig->simctl({"module", "log"}).count('\n') >= 4; }));
        QCOMPARE(m_rig->simctl({"module", "log"}),
                 QStringLiteral("228 dravel.obs.push 0\n228 dravel.obs.push 0\n251 sornet.u2.home.event 1\n"
                                "251 sornet.u2.home.event 3\n221 dravel.com_volume.encoder -2"));
        // Item 25, a push, still reads 0 after being driven.
        QCOMPARE(m_client.read({{Universal, 25, {}}}), bytes<quint8>(0));
    }

    void pelcorPanels()
    {
        m_rig->simctl({"set", "AUTOPILOT MAX BANK", "0.436"});
        m_rig->simctl({"set", "ADF ACTIVE FREQUENCY:1", "350.9"});
        QVERIFY(waitFor([&] {
            // Max bank 0.436 gives 327 = 1, and 0.5 gives 0. ADF 350.9 reads as 350 in a signed
            // 32-bit value.
            return m_client.read({{Universal, 327, {}}, {Universal, 350, {}}}) == bytes<quint8>(1) + bytes<qint32>(350);
        }));
        m_rig->simctl({"set", "AUTOPILOT MAX BANK", "0.5"});
        QVERIFY(waitFor([&] { return m_client.read({{Universal, 327, {}}}) == bytes<quint8>(0); }));

        m_rig->simctl({"module", "log", "--clear"});
        m_rig->simctl({"events", "--clear"});
        // These writes go to both channels: three module-log lines, and ADF1_RADIO_SWAP 1 among
        // the events.
        QVERIFY(m_client.write({{Universal, 276, bytes<quint8>(3)}, {Universal, 340, bytes<qint16>(-2)},
                                {Universal, 330, bytes<quint8>(1)}, {Universal, 354, bytes<quint8>(1)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"module", "log"}).count('\n') >= 2; }));
        QCOMPARE(m_rig->simctl({"module", "log"}),
                 QStringLiteral("125 pelcor.audio.mkr_mute.push 1\n25 pelcor.ap.nose_dn.push 2\n16 pelcor.ap.ap.push 1"));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}) == QLatin1String("ADF1_RADIO_SWAP 1 1"); }));
        m_rig->simctl({"events", "--clear"});

        // Display units: a PFD's autopilot key is the panel's command; a held clear key is a long press.
        m_rig->simctl({"module", "log", "--clear"});
        // Items are written as base plus offset. 148 + 13 is logged as pelcor.ap.vs.push, and 89 +
        // 49's -3 reaches the joystick encoder. 89 + 42's -2 becomes the two VOR1_OBI_DEC events
        // checked at the end.
        QVERIFY(m_client.write({{Universal, 148 + 13, bytes<quint8>(1)}, {Universal, 207 + 52, bytes<quint8>(1)},
                                {Universal, 89 + 49, bytes<qint16>(-3)}, {Universal, 207 + 13, bytes<quint8>(1)},
                                {Universal, 89 + 42, bytes<qint16>(-2)}}));
        // Over a second passes between the 1 written to 207 + 52 and the next 3, so that press is
        // logged as clr_long. The quick 1-then-3 after it is logged as clr_short.
        QTest::qWait(1100);
        QVERIFY(m_client.write({{Universal, 207 + 52, bytes<quint8>(3)}, {Universal, 207 + 52, bytes<quint8>(1)},
                                {Universal, 207 + 52, bytes<quint8>(3)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"module", "log"}).count('\n') >= 3; }));
        // Command numbers are the command table's; the names and values tell what was sent.
        QStringList sent = m_rig->simctl({"module", "log"}).split(QLatin1Char('\n'));
        // Drops the leading command number, which comes from the command table and is not fixed by
        // this test.
        for (QString &line : sent)
            line = line.section(QLatin1Char(' '), 1);
        QCOMPARE(sent, QStringList({"pelcor.ap.vs.push 1", "pelcor.pfd1.joystick.knob.encoder -3",
                                    "pelcor.mfd.fms.clr_long.push 1", "pelcor.mfd.fms.clr_short.push 1"}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 1; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("VOR1_OBI_DEC 0 0\nVOR1_OBI_DEC 0 0"));
    }

    void enginesAndFailures()
    {
        m_rig->simctl({"events", "--clear"});
        // Throttle 0.5, 1.0, -0.5 and 1.5 become 0, 16384, -40960 and 32768, with no clamping at
        // either end. Mixture 0.75 becomes 8192, and 518's 0 sends TOGGLE_ENGINE1_FAILURE: six
        // lines, five newlines.
        QVERIFY(m_client.write({{Universal, 426, bytes<float>(0.5f)}, {Universal, 426, bytes<float>(1.0f)},
                                {Universal, 426, bytes<float>(-0.5f)}, {Universal, 426, bytes<float>(1.5f)},
                                {Universal, 422, bytes<float>(0.75f)}, {Universal, 518, bytes<quint8>(0)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 5; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}),
                 QStringLiteral("AXIS_THROTTLE1_SET 0 0\nAXIS_THROTTLE1_SET 16384 16384\n"
                                "AXIS_THROTTLE1_SET -40960 4294926336\nAXIS_THROTTLE1_SET 32768 32768\n"
                                "AXIS_MIXTURE1_SET 8192 8192\nTOGGLE_ENGINE1_FAILURE 0 0"));

        m_rig->simctl({"set", "RECIP ENG LEFT MAGNETO:1", "1"});
        m_rig->simctl({"set", "RECIP ENG RIGHT MAGNETO:1", "1"});
        m_rig->simctl({"set", "GENERAL ENG STARTER:1", "1"});
        m_rig->simctl({"set", "TURB ENG AFTERBURNER:1", "1"});
        m_rig->simctl({"set", "GENERAL ENG THROTTLE LEVER POSITION:1", "50"});
        QVERIFY(waitFor([&] {
            // Both magnetos plus the starter give position 4. The afterburner gives 1.0 at item
            // 491, and a throttle lever at 50 gives 0.5 at item 426.
            return m_client.read({{Universal, 435, {}}, {Universal, 491, {}}, {Universal, 426, {}}})
                   == bytes<quint8>(4) + bytes<float>(1.0f) + bytes<float>(0.5f);
        }));
        // Left magneto and starter only: the position stays.
        m_rig->simctl({"set", "RECIP ENG RIGHT MAGNETO:1", "0"});
        // A value that must not change cannot be waited for, so a fixed wait precedes the check.
        QTest::qWait(300);
        QCOMPARE(m_client.read({{Universal, 435, {}}}), bytes<quint8>(4));

        // Unlike the switches above, writing 4 while 4 is reported still sends events. Each
        // position sends MAGNETO1_SET plus a starter-held event: 1 for position 4, 0 for position
        // 3.
        QVERIFY(m_client.write({{Universal, 435, bytes<quint8>(4)}, {Universal, 435, bytes<quint8>(3)}}));
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).count('\n') >= 3; }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}),
                 QStringLiteral("MAGNETO1_SET 4 4\nSET_STARTER1_HELD 1 1\nMAGNETO1_SET 3 3\nSET_STARTER1_HELD 0 0"));
    }

    void simulatorIdentityAndRate()
    {
        QByteArray product(32, '\0');
        product.replace(0, 21, "Flight Simulator 2020");
        // Items 782, 783 and 785 read 1, 1 and 2, followed by the product name zero-padded to 32
        // bytes.
        QCOMPARE(m_client.read({{Universal, 782, {}}, {Universal, 783, {}}, {Universal, 785, {}}, {Universal, 786, {}}}),
                 bytes<quint8>(1) + bytes<quint8>(1) + bytes<quint8>(2) + product);
        m_rig->simctl({"events", "--clear"});
        QVERIFY(m_client.write({{Universal, 789, bytes<float>(1.9f)}}));
        // 1.9 truncates to SIM_RATE 1. The clear inside the wait leaves the list empty for the
        // next check.
        QVERIFY(waitFor([&] { return m_rig->simctl({"events", "--clear"}) == QLatin1String("SIM_RATE 1 1"); }));
        // A rate that is no number sends nothing; the next one still goes.
        QVERIFY(m_client.write({{Universal, 789, bytes<float>(std::numeric_limits<float>::quiet_NaN())},
                                {Universal, 789, bytes<float>(std::numeric_limits<float>::infinity())},
                                {Universal, 789, bytes<float>(-std::numeric_limits<float>::infinity())},
                                {Universal, 789, bytes<float>(4.0f)}}));
        // Only 4.0 sends SIM_RATE. NaN and both infinities are dropped without ending the write.
        QVERIFY(waitFor([&] { return m_rig->simctl({"events"}).contains(QLatin1String("SIM_RATE 4")); }));
        QCOMPARE(m_rig->simctl({"events", "--clear"}), QStringLiteral("SIM_RATE 4 4"));
    }

    // Ids no find gave, and values that do not lie inside the frame, end the request.
    void boundsEndTheRequest()
    {
        // Item 805 is set to 7 so later checks can tell whether rejected writes changed it.
        QVERIFY(m_client.write({{Universal, 805, bytes<quint8>(7)}}));
        bool ok = false;
        // 807 lies past 806, the last id a find gave, so the request ends there. 805 after it is
        // not returned, yet the read still reports ok with an empty body.
        QCOMPARE(m_client.read({{Universal, 807, {}}, {Universal, 805, {}}}, &ok), QByteArray());
        QVERIFY(ok);
        // A 4-byte row carrying 1 byte: the value would cross the frame's end.
        QByteArray body;
        // A hand-built frame with opcode 9 carries the domain, id 16 and a single byte. The
        // reply's opcode must be 10, and the read below shows item 16 still holds -300.
        body.append(char(Universal)).append(bytes<quint16>(16)).append(bytes<qint8>(9));
        QCOMPARE(Client::opcodeOf(m_client.exchange(Client::frame(9, body))), 10);
        QCOMPARE(m_client.read({{Universal, 16, {}}}), bytes<qint32>(-300));
        // The unknown id 65535 ends the write, so 805 after it keeps 7.
        QVERIFY(m_client.write({{Universal, 65535, bytes<quint8>(1)}, {Universal, 805, bytes<quint8>(9)}}));
        QCOMPARE(m_client.read({{Universal, 805, {}}}), bytes<quint8>(7));
        // Rows with no value take no bytes and the next item still lands.
        QVERIFY(m_client.write({{Universal, 0, {}}, {Universal, 806, {}}, {Universal, 805, bytes<quint8>(3)}}));
        QCOMPARE(m_client.read({{Universal, 0, {}}, {Universal, 806, {}}, {Universal, 805, {}}}), bytes<quint8>(3));
        // The connection still answers hello after all the rejected requests.
        QVERIFY(m_client.hello() > 0);
    }

    // Prepar3D takes the altitude hold off, sets the lock altitude again, and puts it on.
    void altitudeLockPushInPrepar3D()
    {
        // The shared rig is closed and deleted because this slot runs its own Prepar3D build.
        // m_rig is nulled so cleanupTestCase's delete does nothing.
        m_client.close();
        delete m_rig;
        m_rig = nullptr;
        SimRig rig;
        // The build name is set before the simulator starts. The plug-in starts after it, and
        // waitRunning must pass before any read.
        rig.build = QStringLiteral("VePluginP3D4");
        QVERIFY(rig.startSimulator(QStringLiteral("Prepar3D.exe")));
        QVERIFY(rig.startPlugin());
        Client client;
        QVERIFY(client.connectTo(rig.port));
        QVERIFY(rig.waitRunning(client));
        rig.simctl({"set", "AUTOPILOT ALTITUDE LOCK VAR", "850.6"});
        QVERIFY(waitFor([&] { return as<float>(client.read({{Universal, 716, {}}})) == 850.6f; }));
        // With the lock off, one push sends HOLD_OFF, AP_ALT_VAR_SET_ENGLISH 850 (850.6 truncated)
        // and HOLD_ON. The write repeats until the plug-in has the altitude.
        QVERIFY(waitFor([&] {
            client.write({{Universal, 714, bytes<quint8>(1)}});
            return rig.simctl({"events", "--clear"})
                   == QLatin1String("AP_ALT_HOLD_OFF 0 0\nAP_ALT_VAR_SET_ENGLISH 850 850\nAP_ALT_HOLD_ON 0 0");
        }));
        // With the lock on, the same push sends only AP_ALT_HOLD_OFF.
        rig.simctl({"set", "AUTOPILOT ALTITUDE LOCK", "1"});
        QVERIFY(waitFor([&] {
            client.write({{Universal, 714, bytes<quint8>(1)}});
            return rig.simctl({"events", "--clear"}) == QLatin1String("AP_ALT_HOLD_OFF 0 0");
        }));

        QByteArray product(32, '\0');
        product.replace(0, 11, "Prepar3D v4");
        // In this build items 783 and 785 read 2 and 7, and the product text is padded to 32
        // bytes.
        QCOMPARE(client.read({{Universal, 783, {}}, {Universal, 785, {}}, {Universal, 786, {}}}),
                 bytes<quint8>(2) + bytes<quint8>(7) + product);

        // Prepar3D drives the bezels through GPS events, the unit told by the data.
        QVERIFY(client.write({{Universal, 51, bytes<qint16>(3)}, {Universal, 51, bytes<qint16>(-1)},
                              {Universal, 36, bytes<quint8>(2)}, {Universal, 36, bytes<quint8>(1)},
                              {Universal, 84, bytes<quint8>(3)}}));
        // Five writes give six events. 51's 3 gives three GPS_POWER_BUTTON 12, and its -1 gives
        // one with 10. 36's 2 gives GPS_MSG_BUTTON_DOWN and its 1 gives nothing; 84's 3 gives
        // GPS_MENU_BUTTON 12.
        QVERIFY(waitFor([&] { return rig.simctl({"events"}).count('\n') >= 5; }));
        QCOMPARE(rig.simctl({"events", "--clear"}),
                 QStringLiteral("GPS_POWER_BUTTON 12 12\nGPS_POWER_BUTTON 12 12\nGPS_POWER_BUTTON 12 12\n"
                                "GPS_POWER_BUTTON 10 10\nGPS_MSG_BUTTON_DOWN 0 0\nGPS_MENU_BUTTON 12 12"));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The moc include supplies the
// generated code for a Q_OBJECT class declared in a .cpp file.
QTEST_GUILESS_MAIN(TstUniversalProvider)
#include "tst_universalprovider.moc"
