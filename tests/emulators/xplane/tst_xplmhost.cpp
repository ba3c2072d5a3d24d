// The X-Plane host stand-in's world: the thread check every other X-Plane test
// relies on, and X-Plane's answers for unknown names, wrong types and
// elements outside an array.
#include "emulators/xplane/XplmHost.h"
#include "plugin/xplane/XplmApi.h"

#include <QTest>

#include <thread>

namespace {

// Ignores its arguments and returns 0.5, a value distinct from the 0.25 interval given at
// registration, so the checks below can tell the two apart.
float loopReturning(float, float, int, void *)
{
    return 0.5f;
}

} // namespace

class TstXplmHost : public QObject
{
    Q_OBJECT

private slots:
    // Marks the thread that runs the test slots as X-Plane's thread, and the off-thread count in
    // the next test is measured against it.
    void initTestCase() { XplmHost::setHostThread(); }

    void callsOffTheHostThreadAreCounted()
    {
        XplmHost::addDataRef("h/value", XplmTypeInt, true);
        // This lookup runs on the host thread, so the off-thread count must still be zero
        // afterwards.
        XPLMFindDataRef("h/value");
        QCOMPARE(XplmHost::offThreadCalls(), 0L);
        // Starts from an empty log, so the log holds only the two calls made from the other
        // thread.
        XplmHost::clearCallLog();
        std::thread other([] {
            XPLMFindDataRef("h/value");
            // Even a call with a null command is logged and counted, which makes the total two.
            XPLMCommandOnce(nullptr);
        });
        other.join();
        QCOMPARE(XplmHost::offThreadCalls(), 2L);
        const std::vector<std::string> log = XplmHost::callLog();
        QCOMPARE(log.size(), size_t(2));
        // The first entry is the lookup, tagged with the thread it came from.
        QVERIFY(QByteArray::fromStdString(log[0]).contains("XPLMFindDataRef h/value (off X-Plane's thread: thread "));
    }

    void answersAsXPlaneDoes()
    {
        // A read-only array of three floats, with only element 1 set.
        XplmHost::addDataRef("h/array", XplmTypeFloatArray, false, 3);
        XplmHost::setElement("h/array", 1, 2.5);
        XPLMDataRef array = XPLMFindDataRef("h/array");
        QVERIFY(array);
        QVERIFY(!XPLMFindDataRef("h/unknown"));
        QVERIFY(!XPLMFindCommand("h/unknown"));
        QCOMPARE(XPLMGetDataRefTypes(array), int(XplmTypeFloatArray));
        QCOMPARE(XPLMCanWriteDataRef(array), 0);
        // A null buffer reads nothing and answers the array's length, 3.
        QCOMPARE(XPLMGetDatavf(array, nullptr, 0, 0), 3);
        float values[4] = {9, 9, 9, 9};
        // Asking for 4 elements from offset 1 yields only the 2 that exist (elements 1 and 2), so
        // element 1's 2.5 lands in values[0].
        QCOMPARE(XPLMGetDatavf(array, values, 1, 4), 2);
        QCOMPARE(values[0], 2.5f);
        // An offset at the length (3) or below zero reads nothing.
        QCOMPARE(XPLMGetDatavf(array, values, 3, 1), 0);
        QCOMPARE(XPLMGetDatavf(array, values, -1, 1), 0);
        XPLMSetDatavf(array, values, 0, 1);  // not writable
        QCOMPARE(XPLMGetDatai(array), 0);    // not an int
        QCOMPARE(XPLMGetDatai(nullptr), 0);
        QCOMPARE(XPLMGetDatai(&values), 0);  // not a handle X-Plane gave
        XplmHost::DataRefInfo info;
        QVERIFY(XplmHost::dataRefInfo("h/array", &info));
        // The refused write and the wrong-type read are charged to the array, as is the single
        // lookup at the start. The null and foreign handles add nothing here.
        QCOMPARE(info.refused, 1L);
        QCOMPARE(info.misuse, 1L);
        QCOMPARE(info.finds, 1L);
    }

    void flightLoopCallbacks()
    {
        XPLMRegisterFlightLoopCallback(loopReturning, 0.25f, nullptr);
        // Each of the 3 passes calls the one registered callback, so it answers 3, and after
        // unregistering a pass answers 0.
        QCOMPARE(XplmHost::runFlightLoop(3), 3);
        QCOMPARE(XplmHost::callbacks().registered, 1);
        QCOMPARE(XplmHost::callbacks().lastReturned, 0.5f);
        XPLMUnregisterFlightLoopCallback(loopReturning, nullptr);
        QCOMPARE(XplmHost::runFlightLoop(1), 0);
        float returned = 0;
        // The last callback can still be called directly after it is unregistered, and the
        // interval it was registered with is kept.
        QVERIFY(XplmHost::callLastCallback(&returned));
        QCOMPARE(returned, 0.5f);
        QCOMPARE(XplmHost::callbacks().interval, 0.25f);
    }
};

QTEST_GUILESS_MAIN(TstXplmHost)
#include "tst_xplmhost.moc"
