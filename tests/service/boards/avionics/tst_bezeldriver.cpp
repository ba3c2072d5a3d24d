// The bezels' drivers and evaluators without a server: each driver polled
// straight against the emulated bezel in this process (through a byte mover
// that hands every request to the board's engine), and the evaluators against
// an in-memory variable server for the values their frames show and the
// values their inputs write.
#include "catalog/FakeVarServer.h"
#include "support/BoardTestSupport.h"
#include "support/DevFakeClock.h"

#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "emulators/boards/BezelModel.h"
#include "emulators/boards/BoardEngine.h"
#include "service/boards/avionics/DravelDriver.h"
#include "service/boards/avionics/PelcorDriver.h"
#include "service/boards/avionics/SornetDriver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevPort.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

constexpr quint8 VarProvider = 3;

// A stream byte mover whose far end is the board's engine: a request that is
// complete is answered at once, so every exchange finishes within its call.
class EnginePort : public DevPort
{
public:
    explicit EnginePort(BoardEngine *engine) : m_engine(engine) {}

    qint64 write(const char *source, qint64 length) override
    {
        m_in.append(source, int(length));
        while (m_in.size() >= 6) {
            const QByteArray header = m_in.left(6);
            const int payload = m_engine->isWriteRequest(header) ? quint8(header[5]) : 0;
            if (m_in.size() < 6 + payload)
                break;
            const BoardReply reply = m_engine->handle(header, m_in.mid(6, payload));
            m_in.remove(0, 6 + payload);
            if (reply.action == BoardReply::Send)
                m_out.append(reply.bytes);
        }
        return length;
    }
    qint64 read(char *destination, qint64 length) override
    {
        const qint64 n = qMin<qint64>(length, m_out.size());
        std::memcpy(destination, m_out.constData(), size_t(n));
        m_out.remove(0, int(n));
        return n;
    }

private:
    BoardEngine *m_engine;
    QByteArray m_in;
    QByteArray m_out;
};

// One emulated bezel and a driver of its model on a comm of its own.
struct Bench
{
    Bench(quint16 model, const QString &serial = QStringLiteral("BZ-7"), const QString &tag = QStringLiteral("Left"))
        : engine(model, 1, 0), port(&engine)
    {
        engine.setIdentity(1, model, 1, 0);
        engine.setModel(std::make_unique<BezelModel>(*BezelModel::layoutFor(model)));
        engine.setSerial(serial);
        engine.setTag(tag);
        identity.protocol = 1;
        identity.modelId = model;
        identity.major = 1;
        comm.setPort(DevMultiComm::KindTcp, &port);
        if (model == 6)
            driver.reset(new DevPelcor_v1_00::Driver(&node, &identity));
        else if (model == 7)
            driver.reset(new DevDravel_v1_00::Driver(&node, &identity));
        else
            driver.reset(new DevSornet_v1_00::Driver(&node, &identity));
    }

    // One poll step; the commands it sent.
    QList<int> step(int *result = nullptr)
    {
        const quint32 from = engine.requestCount();
        const int r = driver->poll(&comm);
        if (result)
            *result = r;
        return BoardTest::commandsOf(engine.requests(from));
    }
    BezelModel *model() { return static_cast<BezelModel *>(engine.model()); }
    QList<BoardRequest> requests(quint8 command)
    {
        QList<BoardRequest> out;
        for (const BoardRequest &r : engine.requests())
            if (r.command == command)
                out << r;
        return out;
    }
    // `count` 0: every time.
    void refuse(int command, int count = 1)
    {
        BoardFault f;
        f.kind = BoardFault::Refuse;
        f.command = command;
        f.count = count;
        engine.addFault(f);
    }

    BoardEngine engine;
    EnginePort port;
    DevMultiComm comm;
    TreeNode node{nullptr};
    PackInfo identity;
    std::unique_ptr<BezelDriver> driver;
};

// One row a model: its id and the commands of its running step.
void modelRows()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QList<int>>("running");
    QTest::newRow("Pelcor") << 6 << QList<int>{30, 31};
    QTest::newRow("Dravel") << 7 << QList<int>{30};
    QTest::newRow("Sornet") << 8 << QList<int>{30, 31};
}

bool monitorRegistered(const QByteArray &name)
{
    for (VarRecord *r = VarClient::instance()->firstRecord(); r; r = r->next.load())
        if (r->name == name)
            return true;
    return false;
}

// The catalogue's type of a bezel variable, by the last word of its name.
VarType typeOf(const QByteArray &name)
{
    if (name.endsWith(".encoder"))
        return VarType::Int16;
    if (name.endsWith(".value"))
        return VarType::Int32;
    return VarType::UInt8;
}

// Every variable of the names known to the server (the client asks once,
// at its next turn, for every name it holds).
void defineAll(FakeVarServer &server, const std::vector<QByteArray> &names)
{
    for (const QByteArray &full : names) {
        const QByteArray name = full.mid(4);
        const VarType type = typeOf(name);
        server.define(VarProvider, name, type, quint16(varTypeWidth(type)), VarAccess::ReadWrite);
    }
}

template <typename T> QByteArray bytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
}

template <typename T> T valueOf(const QByteArray &bytes)
{
    T v {};
    std::memcpy(&v, bytes.constData(), qMin<size_t>(sizeof(T), size_t(bytes.size())));
    return v;
}

QByteArray pelcorReport(quint8 config, const QList<QPair<int, int>> &bytes = {})
{
    QByteArray r(38, '\0');
    r[0] = char(config);
    for (const auto &[at, value] : bytes)
        r[at] = char(value);
    return r;
}

const quint8 *u8(const QByteArray &b) { return reinterpret_cast<const quint8 *>(b.constData()); }

} // namespace

class TstBezelDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setupAndRunningSteps_data();
    void setupAndRunningSteps();
    void emptySerialAndTag();
    void packTestOnly();
    void writeBacksInOneStep_data();
    void writeBacksInOneStep();
    void failedWriteBackKeepsItsFlag();
    void refusedBlockIsDroppedAfterThreeTries();
    void saveBeforeTheReadBackIsKept_data();
    void saveBeforeTheReadBackIsKept();
    void failedSettingsReadStartsAgain();
    void badReportsAreRefusedWhole();
    void refusedTestFrameIsSentAgain();

    void pelcorFrames_data();
    void pelcorFrames();
    void pelcorTestModes();
    void stepsAddUpUntilSent();
    void windowModeReportsInsteadOfWriting();
    void deviceEventsScript();

private:
    // Zero values for every variable the server knows.
    void resetValues();

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
    QString m_notes;
    // One server for the whole program: the client keeps the ids it was given.
    FakeVarServer m_server;
};

void TstBezelDriver::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    m_notes = m_folder->root() + QStringLiteral("/notes.txt");
    // The records exist once an evaluator of each model took its handles.
    DevPelcor_v1_00::Eval pelcor;
    DevDravel_v1_00::Eval dravel;
    DevSornet_v1_00::Eval sornet;
    defineAll(m_server, DevPelcor_v1_00::variableNames());
    defineAll(m_server, DevDravel_v1_00::unitModel().names);
    defineAll(m_server, DevSornet_v1_00::unitModel().names);
    QVERIFY(m_server.turn(*VarClient::instance()));
}

void TstBezelDriver::resetValues()
{
    for (const auto *names : {&DevPelcor_v1_00::variableNames(), &DevDravel_v1_00::unitModel().names,
                              &DevSornet_v1_00::unitModel().names}) {
        for (const QByteArray &full : *names) {
            FakeVarServer::Var &v = m_server.var(VarProvider, full.mid(4));
            v.value.fill('\0');
        }
    }
    QVERIFY(m_server.turn(*VarClient::instance()));
    m_server.writes.clear();
}

void TstBezelDriver::init()
{
    QFile::remove(m_notes);
    QDir(m_folder->devicesDir()).removeRecursively();
    QDir().mkpath(m_folder->devicesDir());
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 0);
    Config::instance()->setInt(QStringLiteral("packTest.flags.only_pack_test"), 0);
    Config::instance()->setInt(QStringLiteral("DevDriver.EventsMsecs"), 0);
    m_log = std::make_unique<DevLogCapture>();
    resetValues();
}

void TstBezelDriver::cleanup()
{
    m_log.reset();
}

void TstBezelDriver::setupAndRunningSteps_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("running");
    QTest::addColumn<int>("runningResult");
    QTest::newRow("Pelcor") << 6 << "Pelcor" << QList<int>{30, 31} << 1;
    QTest::newRow("Dravel") << 7 << "Dravel" << QList<int>{30} << 0;
    QTest::newRow("Sornet") << 8 << "Sornet" << QList<int>{30, 31} << 0;
}

void TstBezelDriver::setupAndRunningSteps()
{
    QFETCH(int, model);
    QFETCH(QString, name);
    QFETCH(QList<int>, running);
    QFETCH(int, runningResult);
    Bench b{quint16(model)};
    QVERIFY(b.node.configFlag && b.node.editFlag && b.node.infoFlag && !b.node.lockFlag);
    int result = -1;
    QCOMPARE(b.step(&result), QList<int>{1});
    QCOMPARE(result, 1);
    QCOMPARE(b.step(&result), (QList<int>{21, 23, 25, 26}));
    QCOMPARE(result, 1);
    QCOMPARE(b.driver->state(), 4);
    QCOMPARE(b.driver->getName(), name + QStringLiteral(" v1.00"));
    QCOMPARE(b.driver->getConfigFileName(), name + QStringLiteral(" v1.00_BZ-7.json"));
    QCOMPARE(b.driver->userTag(), QStringLiteral("Left"));
    QVERIFY(monitorRegistered("reg;Velmora|" + name.toLatin1() + "|1.00|BZ-7|Left|"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(b.step(&result), running);
        QCOMPARE(result, runningResult);
    }
    for (const BoardRequest &r : b.engine.requests())
        QVERIFY2(r.accepted, qPrintable(r.toText()));
    if (model == 8) {
        // Sornet's output carries 00 01 on every step.
        const QList<BoardRequest> outputs = b.requests(31);
        QCOMPARE(outputs.size(), 3);
        for (const BoardRequest &r : outputs)
            QCOMPARE(r.payload.toHex(), QByteArray("0001"));
    }
    if (model == 6) {
        // Before the first report the configuration byte is 0: an all-zero frame, every step.
        const QList<BoardRequest> frames = b.requests(30);
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].payload, QByteArray(19, '\0'));
    }
}

void TstBezelDriver::emptySerialAndTag()
{
    Bench b(7, QString(), QString());
    b.step();
    b.step();
    QCOMPARE(b.driver->getConfigFileName(), QStringLiteral("Dravel v1.00_.json"));
    QCOMPARE(b.driver->userTag(), QString());
    QVERIFY(monitorRegistered("reg;Velmora|Dravel|1.00|||"));

    // A serial that fills its field with no zero byte is read to the field's end only.
    Bench s(8);
    s.engine.setSerialRaw(QByteArray(20, 'S'), false);
    s.step();
    s.step();
    QCOMPARE(s.driver->serial(), QString(12, QLatin1Char('S')));
}

void TstBezelDriver::packTestOnly()
{
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    Config::instance()->setInt(QStringLiteral("packTest.flags.only_pack_test"), 1);
    Bench b(6);
    QCOMPARE(b.step(), QList<int>{1});
    for (int i = 0; i < 3; ++i)
        QCOMPARE(b.step(), (QList<int>{5, 6}));
    QCOMPARE(b.driver->state(), 2);
    QVERIFY(b.driver->getConfigFileName().isEmpty());

    // Only "only_pack_test": no pack test at all.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 0);
    Bench c(6);
    c.step();
    QCOMPARE(c.step(), (QList<int>{21, 23, 25, 26}));
}

void TstBezelDriver::writeBacksInOneStep_data()
{
    modelRows();
}

void TstBezelDriver::writeBacksInOneStep()
{
    QFETCH(int, model);
    QFETCH(QList<int>, running);
    const QString file = m_folder->devicesDir() + QStringLiteral("/%1_BZ-7.json");
    Bench b{quint16(model)};
    BezelDriver *d = b.driver.get();
    QVERIFY(BoardTest::writeDeviceFile(file.arg(d->getName()),
        {{QStringLiteral("device_event"),
          QStringLiteral("function on_device_attach() %1 end").arg(BoardTest::noteStatement(m_notes, "'attach'"))}}));
    b.step();
    b.step();
    QCOMPARE(BoardTest::readLines(m_notes), QStringList{"attach"});

    QByteArray local = d->ethLocalBlock();
    local[8] = char(10);
    QByteArray remote = d->ethRemoteBlock();
    remote[0] = 2;
    QByteArray tag = d->userTagBlock();
    std::memcpy(tag.data(), "Right\0", 6);
    d->setEthLocalBlock(local);
    d->setEthRemoteBlock(remote);
    d->setUserTagBlock(tag);
    int result = -1;
    QCOMPARE(b.step(&result), (running + QList<int>{22, 24, 27}));
    QCOMPARE(result, 1);
    QVERIFY(!d->ethLocalPending() && !d->ethRemotePending() && !d->tagUserPending());
    QCOMPARE(b.requests(22).last().payload, local);
    QCOMPARE(b.requests(24).last().payload, remote);
    QCOMPARE(b.requests(27).last().payload, tag);
    if (model == 6) {
        // The Pelcor goes on running; its tag and monitoring name stay until it is identified again.
        QCOMPARE(b.step(), running);
        QVERIFY(!monitorRegistered("reg;Velmora|Pelcor|1.00|BZ-7|Right|"));
        return;
    }
    // Dravel and Sornet read everything again, attach again and show the new tag.
    QCOMPARE(b.step(&result), (QList<int>{21, 23, 25, 26}));
    QCOMPARE(result, 1);
    QCOMPARE(d->userTag(), QStringLiteral("Right"));
    QCOMPARE(BoardTest::readLines(m_notes), (QStringList{"attach", "attach"}));
    QVERIFY(monitorRegistered("reg;Velmora|" + d->getName().left(6).toLatin1() + "|1.00|BZ-7|Right|"));
    QCOMPARE(b.step(&result), running);
    QCOMPARE(result, 0);
}

// A refused block keeps its flag and the blocks after it still go; a block
// the board leaves unanswered fails the step, which ends there.
void TstBezelDriver::failedWriteBackKeepsItsFlag()
{
    Bench b(6);
    BezelDriver *d = b.driver.get();
    b.step();
    b.step();
    const auto saveAll = [d] {
        d->setEthLocalBlock(d->ethLocalBlock());
        d->setEthRemoteBlock(d->ethRemoteBlock());
        d->setUserTagBlock(d->userTagBlock());
    };
    saveAll();
    b.refuse(24);
    int result = -1;
    QCOMPARE(b.step(&result), (QList<int>{30, 31, 22, 24, 27}));
    QCOMPARE(result, 1);
    QVERIFY(!m_log->contains(QStringLiteral("Pelcor v1.00 at:")));
    QVERIFY(!d->ethLocalPending());
    QVERIFY(d->ethRemotePending());
    QVERIFY(!d->tagUserPending());
    QCOMPARE(d->getFailures(), 0);
    QCOMPARE(b.step(&result), (QList<int>{30, 31, 24}));
    QCOMPARE(result, 1);
    QVERIFY(!d->ethRemotePending());

    saveAll();
    BoardFault silent;
    silent.kind = BoardFault::Silent;
    silent.command = 24;
    b.engine.addFault(silent);
    QCOMPARE(b.step(&result), (QList<int>{30, 31, 22, 24}));
    QCOMPARE(result, 3);
    QVERIFY(m_log->contains(QStringLiteral("[ERROR] Pelcor v1.00 at:9")));
    QVERIFY(d->ethRemotePending());
    QVERIFY(d->tagUserPending());
    QCOMPARE(d->getFailures(), 1);
    // The next step starts with the running exchanges and writes what is left.
    QCOMPARE(b.step(&result), (QList<int>{30, 31, 24, 27}));
    QCOMPARE(result, 1);
    QVERIFY(!d->ethRemotePending() && !d->tagUserPending());
}

// A block the board keeps refusing goes out at three running steps, then is
// dropped with one line naming the board and the block; only that step
// fails, and the board runs on.
void TstBezelDriver::refusedBlockIsDroppedAfterThreeTries()
{
    for (const quint16 model : {6, 7, 8}) {
        Bench b(model);
        BezelDriver *d = b.driver.get();
        b.step();
        b.step();
        b.refuse(27, 0);
        d->setUserTagBlock(d->userTagBlock());
        QList<int> results;
        for (int i = 0; i < 8; ++i) {
            int result = -1;
            b.step(&result);
            results << result;
        }
        QCOMPARE(results.count(3), 1);
        QCOMPARE(b.requests(27).size(), 3);
        QVERIFY(!d->tagUserPending());
        QCOMPARE(d->state(), 4);
        QCOMPARE(m_log->count(d->getName()
                              + QStringLiteral(" \"BZ-7\", user tag block not written after 3 tries: the board refused it")),
                 1);
        QVERIFY(!m_log->contains(d->getName() + QStringLiteral(" at:")));
    }
}

void TstBezelDriver::saveBeforeTheReadBackIsKept_data()
{
    modelRows();
}

// A save that arrives before the blocks are read (once identified; on the
// Dravel and Sornet also between a write-back and its read-back) is not
// replaced by the board's old bytes: it goes out at the next running step.
void TstBezelDriver::saveBeforeTheReadBackIsKept()
{
    QFETCH(int, model);
    QFETCH(QList<int>, running);
    Bench b{quint16(model)};
    BezelDriver *d = b.driver.get();
    const auto tag = [](const char *text) {
        QByteArray block(BezelDriver::UserTagSize, '\0');
        std::memcpy(block.data(), text, std::strlen(text));
        return block;
    };
    const QList<int> settings{21, 23, 25, 26};
    b.step();
    d->setUserTagBlock(tag("First"));
    QCOMPARE(b.step(), settings);
    QCOMPARE(d->userTagBlock(), tag("First"));
    QCOMPARE(b.step(), running + QList<int>{27});
    QCOMPARE(b.engine.tag(), QStringLiteral("First"));
    if (model == 6)
        return;   // the Pelcor reads nothing back
    d->setUserTagBlock(tag("Second"));
    QCOMPARE(b.step(), settings);
    QCOMPARE(d->userTagBlock(), tag("Second"));
    QVERIFY(d->tagUserPending());
    QCOMPARE(b.step(), running + QList<int>{27});
    QCOMPARE(b.engine.tag(), QStringLiteral("Second"));
    QCOMPARE(b.step(), settings);
    QCOMPARE(d->userTag(), QStringLiteral("Second"));
}

void TstBezelDriver::failedSettingsReadStartsAgain()
{
    for (const quint16 model : {6, 7, 8}) {
        Bench b(model);
        b.step();
        b.refuse(25);
        int result = -1;
        QCOMPARE(b.step(&result), (QList<int>{21, 23, 25}));
        QCOMPARE(result, 3);
        QCOMPARE(b.driver->state(), 3);
        QVERIFY(m_log->contains(b.driver->getName() + QStringLiteral(" at:4")));
        QCOMPARE(b.step(&result), (QList<int>{21, 23, 25, 26}));
        QCOMPARE(result, 1);
    }
}

void TstBezelDriver::badReportsAreRefusedWhole()
{
    // A reply of the wrong length is a failed read: logged with its step, nothing decoded.
    struct Case { quint16 model; quint8 command; int step; };
    for (const Case c : {Case{6, 31, 7}, Case{7, 30, 6}, Case{8, 30, 6}}) {
        Bench b(c.model);
        b.step();
        b.step();
        BoardFault shortReply;
        shortReply.kind = BoardFault::WrongLength;
        shortReply.command = c.command;
        shortReply.value = 3;
        b.engine.addFault(shortReply);
        b.model()->setByte(0, 0xFF);
        int result = -1;
        b.step(&result);
        QCOMPARE(result, 3);
        QVERIFY(m_log->contains(QStringLiteral("%1 at:%2").arg(b.driver->getName()).arg(c.step)));
        const BezelEval *eval = b.driver->bezelEval();
        QCOMPARE(eval->lastReport(), QByteArray(eval->lastReport().size(), '\0'));
    }
}

void TstBezelDriver::refusedTestFrameIsSentAgain()
{
    Bench b(6);
    auto *eval = static_cast<DevPelcor_v1_00::Driver *>(b.driver.get())->eval();
    b.step();
    b.step();
    b.step();
    eval->setWindowMode(true);
    eval->setTestMode(DevPelcor_v1_00::TestAllOn);
    b.refuse(30);
    int result = -1;
    QCOMPARE(b.step(&result), QList<int>{30});
    QCOMPARE(result, 3);
    // Not taken, so not the last frame sent: the same frame goes again, once.
    QCOMPARE(b.step(&result), (QList<int>{30, 31}));
    QCOMPARE(result, 1);
    QCOMPARE(b.model()->frame(), QByteArray(19, char(0xFF)));
    QCOMPARE(b.step(), QList<int>{31});
    QCOMPARE(b.model()->frameWrites(), 2);   // the normal frame before, and this one
}

void TstBezelDriver::pelcorFrames_data()
{
    QTest::addColumn<int>("config");
    QTest::addColumn<QStringList>("values");   // "name=value" of status, select and value variables
    QTest::addColumn<QByteArray>("frame");     // hex

    const QByteArray dark(38, '0');
    QTest::newRow("no panel") << 0 << QStringList{"ap.hdg.status=2", "audio.pa.status=1"} << dark;
    QTest::newRow("autopilot lamps")
        << 0x10 << QStringList{"ap.hdg.status=2", "ap.nav.status=7", "ap.fd.status=1", "ap.xfr.status=1",
                               "ap.alt.status=3", "ap.vs.status=2", "ap.flc.status=1", "ap.bc.status=2",
                               "ap.vnv.status=1", "ap.spd.status=2"}
        << QByteArray("6d63").leftJustified(38, '0');
    QTest::newRow("HDG at 1 stays dark, XFR at 0 is lit") << 0x10 << QStringList{"ap.hdg.status=1"}
        << QByteArray("10").leftJustified(38, '0');
    QTest::newRow("audio lamps are the low bit")
        << 0x08 << QStringList{"audio.com1_mic.status=1", "audio.adf.status=3", "audio.aux.status=2",
                               "audio.isolate_copilot.status=255", "audio.spkr.status=1"}
        << QByteArray("0000818010").leftJustified(38, '0');
    QTest::newRow("ADF on") << 0x20
        << QStringList{"adf.power.select=1", "adf.display.active.value=12345", "adf.display.standby.value=-5"}
        << (QByteArray("0000000000") + QByteArray(" 1234\0    0\0", 12).toHex() + "0000");
    QTest::newRow("ADF large and out of range") << 0x20
        << QStringList{"adf.power.select=9", "adf.display.active.value=1000000",
                       "adf.display.standby.value=-2147483648"}
        << (QByteArray("0000000000") + QByteArray("10000\0-2147\0", 12).toHex() + "0000");
    QTest::newRow("ADF off") << 0x20 << QStringList{"adf.display.active.value=12345"}
        << (QByteArray("0000000000") + QByteArray("     \0     \0", 12).toHex() + "0000");
}

void TstBezelDriver::pelcorFrames()
{
    QFETCH(int, config);
    QFETCH(QStringList, values);
    QFETCH(QByteArray, frame);
    DevFakeClock clock;
    FakeVarServer &server = m_server;
    DevPelcor_v1_00::Eval eval;
    for (const QString &item : values) {
        const QStringList kv = item.split(QLatin1Char('='));
        FakeVarServer::Var &v = server.var(VarProvider, "pelcor." + kv[0].toLatin1());
        v.value = v.type == VarType::Int32 ? bytesOf<qint32>(kv[1].toInt()) : bytesOf<quint8>(quint8(kv[1].toInt()));
    }
    eval.decodeInputs(u8(pelcorReport(quint8(config))));
    quint8 sent[19];
    QVERIFY(eval.buildOutputFrame(sent));   // asks for the values
    QVERIFY(server.turn(*VarClient::instance()));
    QVERIFY(eval.buildOutputFrame(sent));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent), 19).toHex(), frame);

    // Blinking lamps at 1 follow the blink phase, changed by the first build after 250 ms.
    server.var(VarProvider, "pelcor.ap.apr.status").value = bytesOf<quint8>(1);
    eval.buildOutputFrame(sent);
    QVERIFY(server.turn(*VarClient::instance()));
    eval.buildOutputFrame(sent);
    const bool before = sent[0] & 0x02;
    clock.advance(249);
    eval.buildOutputFrame(sent);
    QCOMPARE(bool(sent[0] & 0x02), before);
    clock.advance(1);
    eval.buildOutputFrame(sent);
    QCOMPARE(bool(sent[0] & 0x02), (config & 0x10) ? !before : false);
    server.var(VarProvider, "pelcor.ap.apr.status").value = bytesOf<quint8>(0);
    QVERIFY(server.turn(*VarClient::instance()));
}

void TstBezelDriver::pelcorTestModes()
{
    DevFakeClock clock;
    DevPelcor_v1_00::Eval eval;
    QSignalSpy outputs(&eval, &DevPanelEval::signalViewValue);
    QSignalSpy displays(&eval, &DevPanelEval::signalViewText);
    quint8 sent[19] = {};
    auto hex = [&] { return QByteArray(reinterpret_cast<const char *>(sent), 19).toHex(); };

    // Without a window the test mode is not used.
    eval.setTestMode(DevPelcor_v1_00::TestAllOn);
    QVERIFY(eval.buildOutputFrame(sent));
    QCOMPARE(hex(), QByteArray(38, '0'));
    eval.setWindowMode(true);

    // All on, ADF panel off: 0xFF everywhere; on: both displays show 88888.
    QVERIFY(eval.buildOutputFrame(sent));
    QCOMPARE(hex(), QByteArray(38, 'f'));
    QVERIFY(!eval.buildOutputFrame(sent));   // unchanged: not sent
    eval.decodeInputs(u8(pelcorReport(0x38)));
    outputs.clear();
    QVERIFY(eval.buildOutputFrame(sent));
    QCOMPARE(hex(), QByteArray("ffffffffff") + QByteArray("88888\0" "88888\0", 12).toHex() + "ffff");
    QCOMPARE(outputs.size(), 0);
    QCOMPARE(displays.size(), 2);
    QCOMPARE(displays[0][0].toInt(), int(DevPanelEval::PanelDisplay));
    QCOMPARE(displays[0][2].toString(), QStringLiteral("88888"));

    // Walking: one lamp of each panel at a time, 50 builds each; the displays count builds.
    eval.setTestMode(DevPelcor_v1_00::TestAllOff);
    QVERIFY(eval.buildOutputFrame(sent));
    QCOMPARE(hex(), QByteArray(38, '0'));
    eval.setTestMode(DevPelcor_v1_00::TestWalking);
    for (int n = 1; n <= 1100; ++n) {
        eval.buildOutputFrame(sent);
        QCOMPARE(eval.walkingCounter(), n);
        const QByteArray lamps = hex().left(10);
        if (n == 1) QCOMPARE(lamps, QByteArray("0100010000"));
        if (n == 1) QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent) + 5, 6), QByteArray("00001\0", 6));
        if (n == 50) QCOMPARE(lamps, QByteArray("0200020000"));
        if (n == 749) QCOMPARE(lamps, QByteArray("0040004000"));
        if (n == 750) QCOMPARE(lamps, QByteArray("0000008000"));
        if (n == 800) QCOMPARE(lamps, QByteArray("0100000001"));
        if (n == 1049) QCOMPARE(lamps, QByteArray("1000000010"));
        if (n == 1050) QCOMPARE(lamps, QByteArray("2000000000"));
    }
    // Stop: normal frames again, and the counter starts over.
    eval.setTestMode(DevPelcor_v1_00::TestStop);
    QCOMPARE(eval.walkingCounter(), 0);
    outputs.clear();
    QVERIFY(eval.buildOutputFrame(sent));
    QCOMPARE(outputs.size(), 0);
}

void TstBezelDriver::stepsAddUpUntilSent()
{
    DevFakeClock clock;
    FakeVarServer &server = m_server;
    DevPelcor_v1_00::Eval pelcor;
    DevDravel_v1_00::Eval dravel;
    // Three reports before the link's next turn, two of them identical: 3 + 3 - 2 steps.
    pelcor.decodeInputs(u8(pelcorReport(0x01, {{2, 3}})));
    pelcor.decodeInputs(u8(pelcorReport(0x01, {{2, 3}})));
    pelcor.decodeInputs(u8(pelcorReport(0x01, {{2, -2}})));
    QByteArray knob(9, '\0');
    knob[5] = 2;
    dravel.decodeInputs(u8(knob));
    dravel.decodeInputs(u8(knob));
    QVERIFY(server.turn(*VarClient::instance()));
    QCOMPARE(valueOf<qint16>(server.var(VarProvider, "pelcor.pfd1.nav.knob.small.encoder").value), qint16(4));
    QCOMPARE(valueOf<qint16>(server.var(VarProvider, "dravel.u1.com_nav.coarse.encoder").value), qint16(4));
    // Sent: the next steps start from zero.
    dravel.decodeInputs(u8(knob));
    QVERIFY(server.turn(*VarClient::instance()));
    QCOMPARE(valueOf<qint16>(server.var(VarProvider, "dravel.u1.com_nav.coarse.encoder").value), qint16(2));
}

void TstBezelDriver::windowModeReportsInsteadOfWriting()
{
    FakeVarServer &server = m_server;
    DevSornet_v1_00::Eval eval;
    QSignalSpy pushes(&eval, &DevPanelEval::signalViewValue);
    eval.setWindowMode(true);
    QByteArray report(7, '\0');
    report[0] = 0x02;   // HOME of unit 1, held
    eval.decodeInputs(u8(report));
    server.writes.clear();
    QVERIFY(server.turn(*VarClient::instance()));
    QVERIFY(server.writes.isEmpty());
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes[0][0].toInt(), int(DevPanelEval::PanelPush));
    QCOMPARE(pushes[0][1].toInt(), 1);
    QCOMPARE(pushes[0][2].value<DevViewValue>().status, 1);
    // The window goes while the key is held: its release writes 3, its press nothing.
    eval.setWindowMode(false);
    eval.decodeInputs(u8(QByteArray(7, '\0')));
    QVERIFY(server.turn(*VarClient::instance()));
    QCOMPARE(server.writes, QList<QByteArray>{bytesOf<quint8>(3)});
    QCOMPARE(pushes.size(), 1);
}

void TstBezelDriver::deviceEventsScript()
{
    const QString path = m_folder->devicesDir() + QStringLiteral("/Sornet v1.00_EV-1.json");
    DevSornet_v1_00::Eval eval;
    eval.setConfigPath(path);
    QSignalSpy results(&eval, &DevEval::signalScriptResult);
    // No file yet: nothing loads, the evaluator keeps what it holds.
    eval.loadScripts();
    QCOMPARE(results.size(), 0);
    QVERIFY(BoardTest::writeDeviceFile(path, {{QStringLiteral("other"), QStringLiteral("x = 1")}}));
    eval.loadScripts();
    QCOMPARE(results.takeFirst(), (QList<QVariant>{true, DevEval::ValidScriptText}));
    // A script that fails to load is saved as typed, not as an empty text.
    eval.loadEventScript(QStringLiteral("function on_device_attach( end"));
    QCOMPARE(results.takeFirst()[0].toBool(), false);
    QVERIFY(eval.saveEventScript());
    QCOMPARE(results.takeFirst(), (QList<QVariant>{true, QStringLiteral("File saved: \"%1\"").arg(path)}));
    DevSornet_v1_00::Eval again;
    again.setConfigPath(path);
    QVERIFY(again.loadConfig());
    QCOMPARE(again.getEventScript(), QStringLiteral("function on_device_attach( end"));
    // A file that cannot be written.
    eval.setConfigPath(m_folder->root() + QStringLiteral("/no/such/folder/x.json"));
    QVERIFY(!eval.saveEventScript());
    QVERIFY(results.takeFirst()[1].toString().startsWith(QStringLiteral("#ERROR# when save file: \"")));
}

QTEST_GUILESS_MAIN(TstBezelDriver)
#include "tst_bezeldriver.moc"
