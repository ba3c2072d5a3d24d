// The catalogue-panel evaluator base on the ProbePanel test model, with the
// variables served by an in-memory server: keys and knobs written outside
// window mode and reported in it, lamps by their rules and blink phase, test
// modes with their change reports, the device-events script alone, and a
// window's board handle passing on every key and knob event.
#include "support/BoardTestSupport.h"
#include "support/DevFakeClock.h"

#include "catalog/FakeVarServer.h"
#include "catalog/VarClient.h"
#include "service/devices/DevBoardHandle.h"
#include "tests/boards/probepanel/Driver.h"
#include "tests/boards/probepanel/Eval.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DevProbePanel_v1_00;

namespace {

constexpr quint8 UserDomain = 4;

QByteArray nameOf(int var)
{
    return QByteArray(Eval::Names[var]).mid(5); // after "user:"
}

} // namespace

class TstDevPanelEval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void inputsWrittenOutsideWindowMode();
    void windowModeReportsInputsInstead();
    void lampsFollowTheirRules();
    void blinkingLampsFollowTheClock();
    void testModesAndTheirReports();
    void deviceEventsScriptOnly();
    void deviceFileFailuresAreLogged();
    void boardHandleKeepsEveryKeyAndKnobEvent();

private:
    // A report decoded, then one exchange with the server.
    QList<QByteArray> decode(quint8 keys, qint8 knob);
    void setStatus(int var, quint8 value);
    quint8 lamps();

    std::unique_ptr<DevTestFolder> m_folder;
    FakeVarServer m_server;
    std::unique_ptr<Eval> m_eval;
    quint8 m_frame[Eval::FrameSize] = {};
};

void TstDevPanelEval::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    for (int v = 0; v < Eval::VarCount; ++v)
        m_server.define(UserDomain, nameOf(v), VarType::UInt8, 1, VarAccess::ReadWrite);
    m_server.define(UserDomain, nameOf(Eval::Knob), VarType::Int16, 2, VarAccess::ReadWrite);
    m_server.define(UserDomain, nameOf(Eval::Display), VarType::Int32, 4, VarAccess::ReadWrite);
}

void TstDevPanelEval::init()
{
    m_eval = std::make_unique<Eval>();
    QVERIFY(m_server.turn(*VarClient::instance()));   // the handles registered
    m_server.writes.clear();
    for (int v = Eval::Lamp0; v <= Eval::Lamp5; ++v)
        setStatus(v, 0);
}

QList<QByteArray> TstDevPanelEval::decode(quint8 keys, qint8 knob)
{
    const quint8 report[Eval::ReportSize] = {keys, quint8(knob)};
    m_eval->decodeInputs(report);
    m_server.writes.clear();
    m_server.turn(*VarClient::instance());
    return m_server.writes;
}

void TstDevPanelEval::setStatus(int var, quint8 value)
{
    m_server.var(UserDomain, nameOf(var)).value = QByteArray(1, char(value));
}

quint8 TstDevPanelEval::lamps()
{
    // A first build asks for the values; the server's turn brings them.
    m_eval->buildOutputFrame(m_frame);
    m_server.turn(*VarClient::instance());
    m_eval->buildOutputFrame(m_frame);
    return m_frame[0];
}

void TstDevPanelEval::inputsWrittenOutsideWindowMode()
{
    const auto value = [this](int var) { return m_server.var(UserDomain, nameOf(var)).value; };
    const QByteArray one(1, 1);
    QCOMPARE(decode(0x01, 0).size(), 1);   // key 1 pressed
    QCOMPARE(value(Eval::Key1), one);
    QCOMPARE(decode(0x05, 3).size(), 2);   // the knob and the hold key
    QCOMPARE(value(Eval::Hold), one);
    QCOMPARE(value(Eval::Knob), QByteArray("\x03\x00", 2));
    // Held keys write nothing more; a knob is written on every report it turns in.
    QCOMPARE(decode(0x05, 3), QList<QByteArray>({QByteArray("\x03\x00", 2)}));
    QCOMPARE(decode(0x00, 0), QList<QByteArray>({QByteArray(1, 3)}));   // the hold key's release
    QCOMPARE(decode(0x00, -2), QList<QByteArray>({QByteArray("\xfe\xff", 2)}));
    QVERIFY(decode(0x00, 0).isEmpty());
}

void TstDevPanelEval::windowModeReportsInputsInstead()
{
    QSignalSpy shown(m_eval.get(), &DevEval::signalViewValue);
    m_eval->setWindowMode(true);
    QVERIFY(decode(0x05, -2).isEmpty());
    QCOMPARE(shown.size(), 3);
    const auto event = [&](int i) {
        return QList<int>{shown[i][0].toInt(), shown[i][1].toInt(), shown[i][2].value<DevViewValue>().status};
    };
    QCOMPARE(event(0), QList<int>({DevPanelEval::PanelPush, 0, 1}));
    QCOMPARE(event(1), QList<int>({DevPanelEval::PanelPush, 2, 1}));
    QCOMPARE(event(2), QList<int>({DevPanelEval::PanelKnob, 0, -2}));
    QVERIFY(!m_eval->refreshFlag());
    shown.clear();
    QVERIFY(decode(0x05, -2).isEmpty());   // nothing changed: nothing reported
    QCOMPARE(shown.size(), 0);

    // After the window: the next report is read against the last one seen in it.
    m_eval->setWindowMode(false);
    QCOMPARE(decode(0x00, 0), QList<QByteArray>({QByteArray(1, 3)}));
}

void TstDevPanelEval::lampsFollowTheirRules()
{
    QCOMPARE(lamps(), quint8(0x01));   // all at 0: only the lamp lit at 0
    setStatus(Eval::Lamp0, 1);
    setStatus(Eval::Lamp1, 1);
    setStatus(Eval::Lamp2, 2);
    setStatus(Eval::Lamp3, 7);
    setStatus(Eval::Lamp4, 3);
    setStatus(Eval::Lamp5, 2);
    QCOMPARE(lamps(), quint8(0x3E));
    setStatus(Eval::Lamp1, 2);
    setStatus(Eval::Lamp2, 1);
    setStatus(Eval::Lamp4, 2);
    QCOMPARE(lamps(), quint8(0x28));
    // The normal frame goes out on every step, changed or not.
    QVERIFY(m_eval->buildOutputFrame(m_frame));
    QVERIFY(m_eval->buildOutputFrame(m_frame));
}

void TstDevPanelEval::blinkingLampsFollowTheClock()
{
    DevFakeClock clock;
    m_eval = std::make_unique<Eval>();
    setStatus(Eval::Lamp5, 1);
    QCOMPARE(lamps() & 0x20, 0);
    clock.advance(250);
    QCOMPARE(lamps() & 0x20, 0x20);
    clock.advance(249);
    QCOMPARE(lamps() & 0x20, 0x20);
    clock.advance(1);
    QCOMPARE(lamps() & 0x20, 0);
}

void TstDevPanelEval::testModesAndTheirReports()
{
    setStatus(Eval::Lamp1, 1);
    lamps();
    QCOMPARE(m_frame[0], quint8(0x03));
    QSignalSpy shown(m_eval.get(), &DevEval::signalViewValue);
    QSignalSpy texts(m_eval.get(), &DevEval::signalViewText);

    // Test modes show only with a window.
    m_eval->setTestMode(Eval::AllOn);
    QVERIFY(m_eval->buildOutputFrame(m_frame));
    QCOMPARE(m_frame[0], quint8(0x03));
    m_eval->setWindowMode(true);
    QVERIFY(m_eval->buildOutputFrame(m_frame));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(m_frame), Eval::FrameSize), QByteArray("\xff" "888\0", 5));
    QCOMPARE(shown.size(), 4);   // the four lamps that went on
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts[0][2].toString(), QStringLiteral("888"));
    QVERIFY(!m_eval->buildOutputFrame(m_frame));   // unchanged: not sent

    // Walking, two frames a lamp: one lamp of each group, then a dark span.
    m_eval->setTestMode(Eval::Walking);
    QList<quint8> walk;
    for (int n = 1; n <= 8; ++n) {
        m_eval->buildOutputFrame(m_frame);
        walk << m_frame[0];
    }
    QCOMPARE(walk, QList<quint8>({0x09, 0x12, 0x12, 0x24, 0x24, 0x00, 0x00, 0x09}));
    QCOMPARE(m_eval->walkingCounter(), 8);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(m_frame) + 1, 4), QByteArray("008\0", 4));

    m_eval->setTestMode(Eval::AllOff);
    QVERIFY(m_eval->buildOutputFrame(m_frame));
    QCOMPARE(m_frame[0], quint8(0));
    QCOMPARE(m_eval->walkingCounter(), 0);
    // Stop: the normal frame again, without reports; the counter starts afresh.
    shown.clear();
    m_eval->setTestMode(Eval::Stop);
    QVERIFY(m_eval->buildOutputFrame(m_frame));
    QCOMPARE(m_frame[0], quint8(0x03));
    QCOMPARE(shown.size(), 0);
}

void TstDevPanelEval::deviceEventsScriptOnly()
{
    const QString path = m_folder->devicesDir() + QStringLiteral("/ProbePanel v1.00_P1.json");
    QVERIFY(BoardTest::writeDeviceFile(path, {{QStringLiteral("device_event"), QStringLiteral("x = 1")},
                                              {QStringLiteral("other"), QStringLiteral("not read")}}));
    m_eval->setConfigPath(path);
    m_eval->loadScripts();
    QVERIFY(m_eval->hasEventEngine());
    QCOMPARE(m_eval->getEventScript(), QStringLiteral("x = 1"));

    QSignalSpy results(m_eval.get(), &DevEval::signalScriptResult);
    m_eval->loadEventScript(QStringLiteral("y = 2"));
    QVERIFY(m_eval->saveEventScript());
    QCOMPARE(results.last()[1].toString(), QStringLiteral("File saved: \"%1\"").arg(path));
    Eval again;
    again.setConfigPath(path);
    again.loadScripts();
    QCOMPARE(again.getEventScript(), QStringLiteral("y = 2"));

    // A missing file: the script held stays.
    again.setConfigPath(m_folder->devicesDir() + QStringLiteral("/none.json"));
    again.loadScripts();
    QCOMPARE(again.getEventScript(), QStringLiteral("y = 2"));
}

// The file stays silent on failure; the evaluator that acts on it logs what
// went wrong, once per failed load or save.
void TstDevPanelEval::deviceFileFailuresAreLogged()
{
    DevLogCapture log;
    const QString path = m_folder->devicesDir() + QStringLiteral("/ProbePanel v1.00_P2.json");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ \"device_event\": not json");
    }
    m_eval->loadEventScript(QStringLiteral("x = 1"));
    m_eval->setConfigPath(path);
    m_eval->loadScripts();
    QCOMPARE(log.count(QStringLiteral("settings file not readable")), 1);
    QCOMPARE(m_eval->getEventScript(), QStringLiteral("x = 1"));

    // A file that cannot be written: its folder is a file.
    const QString unwritable = path + QStringLiteral("/ProbePanel v1.00_P3.json");
    m_eval->setConfigPath(unwritable);
    QSignalSpy results(m_eval.get(), &DevEval::signalScriptResult);
    QVERIFY(!m_eval->saveEventScript());
    QCOMPARE(log.count(QStringLiteral("settings file not saved")), 1);
    QCOMPARE(results.last()[1].toString(), QStringLiteral("#ERROR# when save file: \"%1\"").arg(unwritable));
}

void TstDevPanelEval::boardHandleKeepsEveryKeyAndKnobEvent()
{
    // Between two turns of the GUI's event loop: a key pressed and let go, a
    // knob turned twice, a lamp lit and put out. The window must count the
    // press and sum both turns; of the lamp the latest state is enough.
    PackInfo identity {};
    Driver driver(nullptr, &identity);
    DevBoardHandle handle;
    handle.attach(&driver);
    QStringList seen;
    connect(&handle, &DevBoardHandle::signalViewValue, this,
            [&seen](qint32 kind, quint16 index, const DevViewValue &v) {
                seen << QStringLiteral("%1:%2=%3").arg(kind).arg(index).arg(v.status);
            });
    const auto raise = [&driver](qint32 kind, quint16 index, int status) {
        DevViewValue v;
        v.status = status;
        emit driver.eval()->signalViewValue(kind, index, v);
    };
    raise(DevPanelEval::PanelPush, 1, 1);
    raise(DevPanelEval::PanelPush, 1, 0);
    raise(DevPanelEval::PanelKnob, 0, 5);
    raise(DevPanelEval::PanelKnob, 0, -2);
    raise(DevPanelEval::PanelLamp, 3, 1);
    raise(DevPanelEval::PanelLamp, 3, 0);
    QCoreApplication::processEvents();
    QCOMPARE(seen, (QStringList{"1:1=1", "1:1=0", "2:0=5", "2:0=-2", "3:3=0"}));
    handle.detach();
}

QTEST_GUILESS_MAIN(TstDevPanelEval)
#include "tst_devpaneleval.moc"
