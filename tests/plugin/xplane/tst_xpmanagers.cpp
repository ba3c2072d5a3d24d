// The command and dataref managers and the flight-loop server against the
// host stand-in's world, in one process: this test's thread plays X-Plane's.
#include "XpWorld.h"
#include "plugin/xplane/XpServer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace XpWorld;
using XpCommands::Command;
using XpDataRefs::DataRef;

// Both managers are process-wide instances, so every registration made by one test function is
// still there in the ones after it.
XpCommands::Manager *commands()
{
    return XpCommands::Manager::instance();
}

XpDataRefs::Manager *dataRefs()
{
    return XpDataRefs::Manager::instance();
}

// add writes the new or existing index into the cell. The cell must start at 0, because a positive
// cell counts as already resolved and is left alone (see cellsAndNames). Asking for a name again
// gives back the same index.
int commandIndex(const char *name)
{
    int cell = 0;
    commands()->add(&cell, name);
    return cell;
}

// The defaults give a scalar binding: element index -1 and count 0. keep is the flag that ends up
// as the record's keepReading.
int dataRefIndex(const char *name, int type, int index = -1, int count = 0, bool keep = false)
{
    int cell = 0;
    dataRefs()->add(&cell, name, type, index, count, keep);
    return cell;
}

// Those calls that name one of the given handles.
QStringList callsOf(const QStringList &names)
{
    // section(' ', 1, 1) takes the second space-separated field of a logged call, which is the
    // handle name. For example, "XPLMSetDatai t/write 7" gives "t/write", which is then matched
    // against names.
    QStringList result;
    for (const QString &call : calls())
        if (names.contains(call.section(QLatin1Char(' '), 1, 1)))
            result << call;
    return result;
}

} // namespace

// Test functions run in the order declared, and they share the managers and the host world. Names
// registered early stay registered, and registriesRefuseNewNamesWhenFull must stay last.
class TstXpManagers : public QObject
{
    Q_OBJECT

private slots:
    // Marks this thread as X-Plane's, so that host calls from any other thread count as
    // off-thread. Queueing index 1 while only the reserved entry exists is out of range and
    // ignored. The pass that follows must therefore make no host call at all.
    void initTestCase()
    {
        XplmHost::setHostThread();
        // Fresh managers: index 0 is the reserved entry; nothing else exists.
        QCOMPARE(commands()->lastIndex(), 0);
        QCOMPARE(dataRefs()->lastIndex(), 0);
        commands()->queue(1, 1);
        QVERIFY(dataRefs()->getRecord(1) == nullptr);
        XplmHost::clearCallLog();
        pass();
        QVERIFY(calls().isEmpty());
    }

    // Runs after every test function, so a stray host call made from the asker or waiter threads
    // fails the test that caused it.
    void cleanup() { QCOMPARE(XplmHost::offThreadCalls(), 0L); }

    // The preceding pass resolves the command's handle, so the logged calls below hold only the
    // queued work. That work is five queued values, 2, -2, 2, -1 and 0, in one pass.
    void commandPassOrder()
    {
        XplmHost::addCommand("t/order");
        const int index = commandIndex("t/order");
        QVERIFY(index > 0);
        pass();
        XplmHost::clearCallLog();
        commands()->queue(index, 2);
        commands()->queue(index, -2);
        commands()->queue(index, 2);
        commands()->queue(index, -1);
        commands()->queue(index, 0);
        pass();
        // The five values come out as one begin/end pair followed by four onces, all in a single
        // pass.
        QCOMPARE(calls(), (QStringList{"XPLMCommandBegin t/order", "XPLMCommandEnd t/order", "XPLMCommandOnce t/order",
                                       "XPLMCommandOnce t/order", "XPLMCommandOnce t/order",
                                       "XPLMCommandOnce t/order"}));
        // A further pass adds no onces and leaves nothing held, because the first pass used up the
        // whole queue.
        pass();
        QCOMPARE(command("t/order").onces, 4L);
        QCOMPARE(command("t/order").held, false);
    }

    void encoderSteps()
    {
        XplmHost::addCommand("t/up");
        XplmHost::addCommand("t/down");
        const int up = commandIndex("t/up"), down = commandIndex("t/down");
        // A negative count goes to the second command: -3 gives three onces of t/down. A count of
        // 0 gives nothing.
        commands()->encoder(-3, up, down);
        commands()->encoder(0, up, down);
        pass();
        QCOMPARE(command("t/down").onces, 3L);
        QCOMPARE(command("t/up").onces, 0L);
        // Two encoder steps up plus one direct once add up to three onces of t/up.
        commands()->encoder(2, up, down);
        commands()->once(up);
        pass();
        QCOMPARE(command("t/up").onces, 3L);
        // Outside 1 .. last index: ignored.
        commands()->queue(0, 1);
        commands()->queue(commands()->lastIndex() + 1, 1);
        // The up index is out of range, so these 5 steps never reach any command, and t/down stays
        // at 3.
        commands()->encoder(5, commands()->lastIndex() + 1, down);
        pass();
        QCOMPARE(command("t/down").onces, 3L);
    }

    // The command is queued before X-Plane knows it. Each pass looks it up and finds nothing: 3 +
    // 2 passes give 5 finds, while the queued work waits.
    void unknownCommandAccumulates()
    {
        const int index = commandIndex("t/late");
        commands()->queue(index, -2);
        commands()->queue(index, 3);
        pass(3);
        commands()->queue(index, -1);
        commands()->queue(index, 4);
        pass(2);
        QCOMPARE(command("t/late").finds, 5L);
        QCOMPARE(command("t/late").onces, 0L);
        // Once the host knows the name, a single pass delivers everything queued across the
        // earlier passes. That is one begin and one end from -2 and -1, and 3 + 4 = 7 onces. The
        // lookup is the first call of that pass.
        XplmHost::addCommand("t/late");
        XplmHost::clearCallLog();
        pass();
        const XplmHost::CommandInfo info = command("t/late");
        QCOMPARE(info.begins, 1L);
        QCOMPARE(info.ends, 1L);
        QCOMPARE(info.onces, 7L);
        QCOMPARE(calls().first(), QStringLiteral("XPLMFindCommand t/late"));
        // The handle found is kept, so a further pass adds no lookup: the count goes from 5 + 1 to
        // 6 and stays there.
        pass();
        QCOMPARE(command("t/late").finds, 6L);  // a found handle is kept
    }

    void cellsAndNames()
    {
        int a = 0, b = -1;
        // Two cells, one name, one record. b starts at -1 and still receives the index, so only a
        // positive cell counts as resolved.
        Command *first = commands()->add(&a, "t/shared");
        QVERIFY(first);
        QCOMPARE(commands()->add(&b, "t/shared"), first);
        QCOMPARE(a, b);
        QCOMPARE(first->id, quint16(a));
        QCOMPARE(first->provider, quint8(8));
        QCOMPARE(first->type, quint8(4));
        QCOMPARE(first->size, quint16(2));
        QCOMPARE(first->access, quint8(2));
        // A resolved cell: nothing searched, nothing returned.
        const int last = commands()->lastIndex();
        QVERIFY(commands()->add(&a, "t/other") == nullptr);
        QCOMPARE(commands()->lastIndex(), last);
        // The reserved entry has no record.
        int none = 0;
        // "--none--" is the reserved entry's name. It maps to index 0, which has no record, so the
        // cell stays 0.
        QVERIFY(commands()->add(&none, "--none--") == nullptr);
        QCOMPARE(none, 0);

        // A 300-byte name: kept whole as the key, X-Plane asked for its first 255 bytes.
        const QByteArray longName = "t/" + QByteArray(298, 'x');
        int cell = 0;
        Command *record = commands()->add(&cell, longName.constData());
        QVERIFY(record);
        QCOMPARE(QByteArray(record->name), longName.left(255));
        int other = 0;
        QVERIFY(commands()->add(&other, (longName.left(299) + "y").constData()) != record);
        // The host knows only the 255-byte name, and the once reaches it under that name.
        XplmHost::addCommand(longName.left(255).toStdString());
        commands()->once(cell);
        pass();
        QCOMPARE(command(longName.left(255).constData()).onces, 1L);
    }

    // The count saturates rather than wrapping into a small number.
    void onceCountSaturates()
    {
        // Three queued 30000s make 90000. Then -32768 steps go to the second index, which here is
        // the same command, for 122768 in all. That total is capped at 65535 onces.
        const int index = commandIndex("t/many");
        for (int i = 0; i < 3; ++i)
            commands()->queue(index, qint16(30000));
        commands()->encoder(-32768, index, index);
        XplmHost::addCommand("t/many");
        pass();
        QCOMPARE(command("t/many").onces, 65535L);
    }

    void dataRefReadPath()
    {
        XplmHost::addDataRef("t/read", XplmTypeFloat, true);
        XplmHost::setScalar("t/read", 12.5);
        // The float is registered with X-Plane at 12.5 before the binding exists. The binding
        // stays unresolved until the next pass.
        const int index = dataRefIndex("t/read", XplmTypeFloat);
        // Unresolved: 0, and no read asked for.
        QCOMPARE(dataRefs()->getFloat(index), 0.0f);
        pass();
        QCOMPARE(dataRef("t/read").reads, 0L);
        // Resolved: the zero-filled buffer, and a read asked for.
        QCOMPARE(dataRefs()->getFloat(index), 0.0f);
        pass();
        QCOMPARE(dataRef("t/read").reads, 1L);
        // This getFloat asks for another read. That read is the second one counted after the next
        // pass.
        QCOMPARE(dataRefs()->getFloat(index), 12.5f);
        // Another type's getter: nothing.
        QCOMPARE(dataRefs()->getInt(index), 0);
        QCOMPARE(dataRefs()->getDouble(index), 0.0);
        pass();
        QCOMPARE(dataRef("t/read").reads, 2L);
        QCOMPARE(dataRef("t/read").misuse, 0L);
    }

    void dataRefWrites()
    {
        XplmHost::addDataRef("t/write", XplmTypeInt, true);
        const int index = dataRefIndex("t/write", XplmTypeInt);
        // A write made before the handle is resolved is dropped, not kept for later.
        dataRefs()->setInt(index, 5);  // unresolved: lost
        pass();
        QCOMPARE(scalar("t/write"), 0.0);
        // Only the last of two writes in one pass goes out. The write comes before the read the
        // getInt asked for.
        dataRefs()->setInt(index, 6);
        dataRefs()->setInt(index, 7);
        dataRefs()->getInt(index);
        XplmHost::clearCallLog();
        pass();
        QCOMPARE(scalar("t/write"), 7.0);
        QCOMPARE(callsOf({"t/write"}), (QStringList{"XPLMSetDatai t/write 7", "XPLMGetDatai t/write"}));
        QCOMPARE(dataRefs()->getInt(index), 7);

        XplmHost::addDataRef("t/readonly", XplmTypeInt, false);
        XplmHost::setScalar("t/readonly", 3);
        const int readOnly = dataRefIndex("t/readonly", XplmTypeInt);
        pass();
        // The host refuses no write here, so a write to a read-only dataref never reaches X-Plane.
        // The read that was asked for still returns 3.
        dataRefs()->setInt(readOnly, 9);
        dataRefs()->getInt(readOnly);
        pass();
        QCOMPARE(scalar("t/readonly"), 3.0);
        QCOMPARE(dataRef("t/readonly").refused, 0L);
        QCOMPARE(dataRefs()->getInt(readOnly), 3);
        QCOMPARE(dataRefs()->getRecord(readOnly)->access, quint8(3));
    }

    void keysAndShapes_data()
    {
        // dataType and index, count are passed to add. type, size and storedIndex are what the
        // record must then hold.
        QTest::addColumn<int>("dataType");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("storedIndex");
        QTest::newRow("int") << 1 << -1 << 0 << 5 << 4 << -1;
        QTest::newRow("int array") << 16 << 3 << 0 << 5 << 4 << 3;
        QTest::newRow("float") << 2 << -1 << 7 << 9 << 4 << -1;
        QTest::newRow("float array") << 8 << 1 << 0 << 9 << 4 << 1;
        QTest::newRow("double") << 4 << -1 << 0 << 10 << 8 << -1;
        // For data, the count becomes the size and an index of -1 is stored as 0. Scalar rows keep
        // -1 and ignore the count: the float row passes 7 and still gets size 4.
        QTest::newRow("data as text") << 32 << -1 << 40 << 11 << 40 << 0;
        QTest::newRow("data from an offset") << 32 << 8 << 16 << 12 << 16 << 8;
        // Rows with size 0 expect add to return no record and to leave the cell at 0.
        QTest::newRow("data of 0 bytes") << 32 << -1 << 0 << 0 << 0 << 0;
        QTest::newRow("two bits") << 3 << -1 << 0 << 0 << 0 << -1;
        QTest::newRow("no bit") << 0 << -1 << 0 << 0 << 0 << -1;
    }

    void keysAndShapes()
    {
        QFETCH(int, dataType);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(int, storedIndex);
        // The record key comes from the row's tag, for example "int array" becomes
        // "t/shape/int_array", so each row gets its own name.
        const QByteArray name = "t/shape/" + QByteArray(QTest::currentDataTag()).replace(' ', '_');
        int cell = 0;
        const DataRef *record = dataRefs()->add(&cell, name.constData(), dataType, index, count, false);
        // The record exists, with size 0 and no read buffer, but the first add returns nothing. A
        // second add with the same key returns that record.
        if (!size) {
            // Registered, never served; a later registration finds it.
            QVERIFY(record == nullptr);
            QCOMPARE(cell, 0);
            int again = 0;
            record = dataRefs()->add(&again, name.constData(), dataType, index, count, false);
            QVERIFY(record);
            QCOMPARE(record->size, quint16(0));
            QVERIFY(!record->readBuffer);
            return;
        }
        QVERIFY(record);
        QCOMPARE(cell, int(record->id));
        QCOMPARE(int(record->provider), 9);
        QCOMPARE(int(record->type), type);
        QCOMPARE(int(record->size), size);
        QCOMPARE(int(record->access), 3);
        QCOMPARE(record->index, storedIndex);
        // Another type, index or count is another binding; the same four values the same one.
        int same = 0, otherType = 0, otherCount = 0;
        // The binding key is name, type, index and count. The float row's count of 7 against 8
        // already gives a second record, even though both are 4-byte floats.
        QCOMPARE(dataRefs()->add(&same, name.constData(), dataType, index, count, false), record);
        QVERIFY(dataRefs()->add(&otherType, name.constData(), dataType == 2 ? 1 : 2, index, count, false) != record);
        QVERIFY(dataRefs()->add(&otherCount, name.constData(), dataType, index, count + 1, false) != record);
    }

    void keepReadingIsNeverTurnedOff()
    {
        XplmHost::addDataRef("t/keep", XplmTypeInt, true);
        const int index = dataRefIndex("t/keep", XplmTypeInt);
        // Nothing asked for a read, so two passes read nothing.
        pass(2);
        QCOMPARE(dataRef("t/keep").reads, 0L);
        // Registering the same binding with keep set turns keepReading on for the shared record. A
        // later registration without it does not turn it off. All three passes then read, with no
        // getter called.
        dataRefIndex("t/keep", XplmTypeInt, -1, 0, true);
        dataRefIndex("t/keep", XplmTypeInt, -1, 0, false);
        pass(3);
        QCOMPARE(dataRef("t/keep").reads, 3L);
        QVERIFY(dataRefs()->getRecord(index)->keepReading);
    }

    void typeMismatchIsLookedUpEveryPass()
    {
        XplmHost::addDataRef("t/floatonly", XplmTypeFloat, true);
        // The host has t/floatonly only as a float, and it is bound here as an int. Each of the 3
        // + 1 passes looks it up again, and the handle stays null.
        const int index = dataRefIndex("t/floatonly", XplmTypeInt);
        pass(3);
        dataRefs()->getInt(index);
        // Reads and writes on the unresolved binding never reach the host.
        dataRefs()->setInt(index, 4);
        pass();
        const XplmHost::DataRefInfo info = dataRef("t/floatonly");
        QCOMPARE(info.finds, 4L);
        QCOMPARE(info.reads, 0L);
        QCOMPARE(info.writes, 0L);
        QCOMPARE(info.misuse, 0L);
        QVERIFY(!dataRefs()->getRecord(index)->handle);
    }

    void arrayElements()
    {
        // The host array has 4 elements and accepts both float and int access.
        XplmHost::addDataRef("t/array", XplmTypeFloatArray | XplmTypeIntArray, true, 4);
        XplmHost::setElement("t/array", 2, 7.5);
        const int element = dataRefIndex("t/array", XplmTypeFloatArray, 2);
        const int intElement = dataRefIndex("t/array", XplmTypeIntArray, 3);
        // Element 9 lies past the host's 4 elements. Its write and read make the host record no
        // misuse, and reading it still gives 0.
        const int past = dataRefIndex("t/array", XplmTypeFloatArray, 9);
        pass();
        dataRefs()->getFloat(element);
        dataRefs()->setFloat(past, 1.0f);
        dataRefs()->getFloat(past);
        dataRefs()->setInt(intElement, 42);
        pass();
        QCOMPARE(dataRefs()->getFloat(element), 7.5f);
        QCOMPARE(dataRefs()->getFloat(past), 0.0f);
        double value = 0;
        QVERIFY(XplmHost::element("t/array", 3, &value));
        QCOMPARE(value, 42.0);
        QCOMPARE(dataRef("t/array").misuse, 0L);
    }

    void dials_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("expected");
        // The expected 3, not 3.6, shows the dial's fraction is dropped before the steps are
        // added. 358 + 5 = 363 then wraps to 3. Likewise 10 + 725 = 735 becomes 15, and 90 - 91
        // becomes 359.
        QTest::newRow("heading past 359") << "heading" << 358.6 << 5 << 3.0;
        QTest::newRow("heading below 0") << "heading" << 2.0 << -5 << 357.0;
        QTest::newRow("heading a turn and more") << "heading" << 10.0 << 725 << 15.0;
        // With zero steps a negative, fractional dial is left as it was.
        QTest::newRow("heading from a negative dial") << "heading" << -10.7 << 0 << -10.7;
        QTest::newRow("course") << "course" << 90.0 << -91 << 359.0;
        QTest::newRow("copilot course") << "copilot" << 180.0 << 200 << 20.0;
        // Altitude is clamped at 0 rather than wrapped. Going by the expected values, 1239 plus
        // one step gives 1240.
        QTest::newRow("altitude not below 0") << "altitude" << 1234.0 << -200 << 0.0;
        QTest::newRow("altitude up") << "altitude" << 1239.0 << 1 << 1240.0;
        // A start that is not finite is never written, so NaN and infinity come back unchanged.
        QTest::newRow("heading not a number") << "heading" << std::nan("") << 5 << std::nan("");
        QTest::newRow("altitude infinite") << "altitude" << std::numeric_limits<double>::infinity() << 3
                                           << std::numeric_limits<double>::infinity();
        QTest::newRow("altitude huge") << "altitude" << 1e30 << 1 << 21474836480.0;
    }

    void dials()
    {
        QFETCH(QString, kind);
        QFETCH(double, start);
        QFETCH(int, steps);
        QFETCH(double, expected);
        // Each kind maps to its dataref and the Manager member that queues steps for it. Only the
        // row's kind is used.
        const struct { QString kind; const char *dataRef; void (XpDataRefs::Manager::*adjust)(int); } dials[] = {
            {"heading", "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", &XpDataRefs::Manager::adjustHeading},
            {"course", "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_pilot", &XpDataRefs::Manager::adjustCourse},
            {"copilot", "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_copilot",
             &XpDataRefs::Manager::adjustCopilotCourse},
            {"altitude", "sim/cockpit2/autopilot/altitude_dial_ft", &XpDataRefs::Manager::adjustAltitude},
        };
        for (const auto &dial : dials) {
            if (dial.kind != kind)
                continue;
            XplmHost::addDataRef(dial.dataRef, XplmTypeFloat, true);
            XplmHost::setScalar(dial.dataRef, start);
            XplmHost::clearCallLog();
            (dataRefs()->*dial.adjust)(steps);
            pass();
            // A dial left alone keeps its value to the last bit; a written one went through a float.
            const double value = scalar(dial.dataRef);
            // Writes go through XPLMSetDataf, so the expected value of a written dial is compared
            // after rounding to float.
            const bool written = steps && std::isfinite(start);
            if (std::isnan(expected))
                QVERIFY(std::isnan(value));
            else
                QCOMPARE(value, written ? double(float(expected)) : expected);
            // Zero steps: the dial is not even read.
            if (!steps)
                QVERIFY(calls().filter(QStringLiteral("XPLMGetDataf")).isEmpty());
            // After the pass the dial has no step left pending.
            QCOMPARE(dataRefs()->dials().pending, quint8(0));
        }
    }

    // The steps of a pass run heading, sync, course, direct, copilot course,
    // copilot direct, altitude; a step whose dataref or command X-Plane does
    // not know yet stays pending for the next pass.
    void dialStepOrderAndLateNames()
    {
        for (const char *dataRef : {"sim/cockpit2/autopilot/heading_dial_deg_mag_pilot",
                                    "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_pilot",
                                    "sim/cockpit2/radios/actuators/hsi_obs_deg_mag_copilot",
                                    "sim/cockpit2/autopilot/altitude_dial_ft"}) {
            XplmHost::addDataRef(dataRef, XplmTypeFloat, true);
            XplmHost::setScalar(dataRef, 100);
        }
        XplmHost::addCommand("sim/autopilot/heading_sync");
        XplmHost::addCommand("sim/radios/obs_HSI_direct");
        // The steps are queued in the reverse of the order the pass runs them. The pass log below
        // still follows the fixed order.
        dataRefs()->adjustAltitude(1);
        dataRefs()->syncCopilotCourse();
        dataRefs()->adjustCopilotCourse(1);
        dataRefs()->syncCourse();
        dataRefs()->adjustCourse(1);
        dataRefs()->syncHeading();
        dataRefs()->adjustHeading(1);
        XplmHost::clearCallLog();
        pass();
        const QStringList steps = calls().filter(QRegularExpression(QStringLiteral("SetDataf|CommandOnce")));
        QCOMPARE(steps, (QStringList{"XPLMSetDataf sim/cockpit2/autopilot/heading_dial_deg_mag_pilot 101",
                                     "XPLMCommandOnce sim/autopilot/heading_sync",
                                     "XPLMSetDataf sim/cockpit2/radios/actuators/hsi_obs_deg_mag_pilot 101",
                                     "XPLMCommandOnce sim/radios/obs_HSI_direct",
                                     "XPLMSetDataf sim/cockpit2/radios/actuators/hsi_obs_deg_mag_copilot 101",
                                     "XPLMSetDataf sim/cockpit2/autopilot/altitude_dial_ft 110"}));
        // The copilot direct command is not known to the host yet. That one step stays pending
        // while all the others are done.
        QCOMPARE(dataRefs()->dials().pending, quint8(1));
        QCOMPARE(dataRefs()->dials().copilotCourseDirect, quint8(1));
        XplmHost::addCommand("sim/radios/copilot_obs_HSI_direct");
        pass();
        QCOMPARE(command("sim/radios/copilot_obs_HSI_direct").onces, 1L);
        QCOMPARE(dataRefs()->dials().pending, quint8(0));
        // Steps add up between passes and saturate instead of wrapping.
        dataRefs()->adjustHeading(std::numeric_limits<int>::max());
        dataRefs()->adjustHeading(10);
        QCOMPARE(dataRefs()->dials().headingSteps, std::numeric_limits<qint32>::max());
        pass();
    }

    // The length of an array comes from X-Plane on the flight loop's thread,
    // while the asking thread waits.
    void arrayLengthAskedOnTheFlightLoop()
    {
        XplmHost::addDataRef("t/len", XplmTypeFloatArray, true, 6);
        // Marks passes as running so that arrayLength waits for one instead of giving up at once.
        dataRefs()->setPassesRunning(true);
        std::atomic<int> known{-2}, unknown{-2}, wrongType{-2};
        std::thread asker([&] {
            known = dataRefs()->arrayLength("t/len", XplmTypeFloatArray, 5000);
            unknown = dataRefs()->arrayLength("t/nolen", XplmTypeFloatArray, 5000);
            wrongType = dataRefs()->arrayLength("t/len", XplmTypeIntArray, 5000);
        });
        QElapsedTimer timer;
        timer.start();
        // This thread stands in for the flight loop. It runs passes until the asker's last answer
        // arrives, giving up after 10 s so a hang fails instead of blocking.
        while (wrongType == -2 && timer.elapsed() < 10000) {
            pass();
            QThread::msleep(2);
        }
        asker.join();
        QCOMPARE(known.load(), 6);
        // An unknown name and a type the host array does not have both give -1.
        QCOMPARE(unknown.load(), -1);
        QCOMPARE(wrongType.load(), -1);

        // No pass in time: no length.
        timer.restart();
        // With no pass running the call waits out its 100 ms. The check uses 90 to allow for timer
        // granularity.
        QCOMPARE(dataRefs()->arrayLength("t/len", XplmTypeFloatArray, 100), -1);
        QVERIFY(timer.elapsed() >= 90);
        // Passes stopped: a waiting thread gives up at once.
        std::atomic<int> stopped{-2};
        std::thread waiter([&] { stopped = dataRefs()->arrayLength("t/len", XplmTypeFloatArray, 30000); });
        QThread::msleep(50);
        timer.restart();
        // Stopping the passes must release the waiter within a second, well before its 30 s
        // timeout.
        dataRefs()->setPassesRunning(false);
        waiter.join();
        QCOMPARE(stopped.load(), -1);
        QVERIFY(timer.elapsed() < 1000);
        // While passes are stopped, a new request returns -1.
        QCOMPARE(dataRefs()->arrayLength("t/len", XplmTypeFloatArray, 30000), -1);
    }

    void serverPassOrder()
    {
        XpServer server;
        XplmHost::addCommand("t/first");
        XplmHost::addDataRef("t/second", XplmTypeInt, true);
        const int command = commandIndex("t/first");
        const int dataRef = dataRefIndex("t/second", XplmTypeInt);
        pass();
        XplmHost::clearCallLog();
        // process before start makes no host call.
        server.process();  // not started: nothing
        QVERIFY(calls().isEmpty());
        // Commands, then datarefs, even when the dataref's wish came first.
        dataRefs()->setInt(dataRef, 1);
        commands()->once(command);
        server.start();
        server.process();
        QCOMPARE(callsOf({"t/first", "t/second"}), (QStringList{"XPLMCommandOnce t/first", "XPLMSetDatai t/second 1"}));
        server.stop();
        // Leaves passes marked stopped for the test that follows.
        dataRefs()->setPassesRunning(false);
    }

    // Last: the registries stay full for the rest of the process.
    void registriesRefuseNewNamesWhenFull()
    {
        // Registered before filling, so the last check can show that an existing name still
        // resolves once the registry is full.
        const int firstCommand = commandIndex("t/kept");
        // The fill starts from the current last index, counting everything the earlier tests
        // registered. It ends with the last index at 65535.
        for (int i = commands()->lastIndex(); i < XpCommands::Manager::MaxCommands; ++i)
            QVERIFY(commandIndex(("t/fill/" + QByteArray::number(i)).constData()) > 0);
        QCOMPARE(commands()->lastIndex(), 65535);
        int cell = 0;
        // A new name is refused: nothing is returned and the cell stays 0.
        QVERIFY(commands()->add(&cell, "t/one/too/many") == nullptr);
        QCOMPARE(cell, 0);
        QCOMPARE(commandIndex("t/kept"), firstCommand);

        for (int i = dataRefs()->lastIndex(); i < XpDataRefs::Manager::MaxRecords; ++i)
            QVERIFY(dataRefIndex(("t/fill/" + QByteArray::number(i)).constData(), XplmTypeInt) > 0);
        QVERIFY(dataRefs()->add(&cell, "t/one/too/many", XplmTypeInt, -1, 0, false) == nullptr);
        // Index 65535 holds a real record, so the full registry's last slot is in use.
        QCOMPARE(dataRefs()->getRecord(65535)->id, quint16(65535));
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstXpManagers)
#include "tst_xpmanagers.moc"
