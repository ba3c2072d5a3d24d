// The channel-evaluator base on the Probe test model, without a board: the
// cycle exchange its kind table drives, the registry, the view with its
// refresh and edited channel, and the device file's keys.
#include "support/BoardTestSupport.h"
#include "FakePort.h"

#include "common/JsonStore.h"
#include "service/devices/DevMultiComm.h"
#include "tests/boards/probe/Eval.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace DevProbe_v1_00;

namespace {

// Builds one reply frame as the fake port hands it back: a 6-byte header with the command in byte
// 0, status 1 in byte 4 and the payload length in byte 5, then the payload. The length lives in
// one byte, so payloads must stay under 256 bytes. For example, reply(41, two zero bytes) is 8
// bytes long.
QByteArray reply(int command, const QByteArray &payload)
{
    QByteArray header(6, '\0');
    header[0] = char(command);
    header[4] = 1;
    header[5] = char(payload.size());
    return header + payload;
}

// Every script gets the same parameters table. Its aircraft 'A' and tag 'T' are what the view's
// texts and the exported file name read back later.
QString script(const QString &body)
{
    return QStringLiteral("parameters = { aircraft = 'A', tag = 'T', enabled = true, delay = 0 }\n") + body;
}

// An unreadable file gives an empty object, and so does malformed JSON, because a null
// QJsonDocument's object() is empty. Callers then see the key as absent.
QJsonObject fileObject(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// True only when the file opened, was truncated and got at least one byte of the serialized
// object.
bool writeFileObject(const QString &path, const QJsonObject &object)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QJsonDocument(object).toJson()) > 0;
}

// Byte 0 of each written frame is its command; it is read as unsigned so commands above 127
// compare as positive ints.
QList<int> commandsOf(const QList<QByteArray> &written)
{
    QList<int> commands;
    for (const QByteArray &w : written)
        commands << quint8(w[0]);
    return commands;
}

} // namespace

class TstDevChannelEval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_folder = std::make_unique<DevTestFolder>(); }

    void exchangeFollowsTheKindTable();
    void failedExchangeEndsTheCycleAtItsStep();
    void registryByKind();
    void encoderSumsWrap();
    void viewRefreshAndEditedChannel();
    void deviceFileKeysOfTheTable();
    void entryThatDoesNotCheckAtTheNextSave_data();
    void entryThatDoesNotCheckAtTheNextSave();

private:
    std::unique_ptr<DevTestFolder> m_folder;
};

void TstDevChannelEval::exchangeFollowsTheKindTable()
{
    Eval eval;
    // An encoder script with an init function and an output script whose exec returns true.
    // Together they make the first cycle send the type write and the changed outputs as well as
    // the reads.
    eval.loadScript(KindEncoder, 1, 0, script(QStringLiteral("function encoder_init() return 2 end")));
    eval.loadScript(KindOutput, 0, 3, script(QStringLiteral("function output_exec() return true end")));
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    // One queued reply per command the cycle is expected to send, in order. Replies are consumed
    // in sequence, so a command out of table order would take the wrong reply and fail the
    // comparison below.
    port.feed(reply(40, QByteArray(8, '\0')) + reply(41, QByteArray(2, '\0')) + reply(42, {}) +
              reply(43, QByteArray(4, '\0')) + reply(44, {}));
    QList<int> steps;
    // Collects the step number of each failed exchange. Returning ok unchanged lets exchange() go
    // on or stop as the result says.
    const auto check = [&steps](bool ok, int step) {
        if (!ok)
            steps << step;
        return ok;
    };
    QVERIFY(eval.exchange(&comm, check));
    QVERIFY(steps.isEmpty());
    // Reads in table order, the types before the encoder read (a new record's
    // type is 1), the changed outputs.
    QCOMPARE(commandsOf(port.written), QList<int>({40, 41, 42, 43, 44}));
    QCOMPARE(port.written[2].mid(6).toHex(), QByteArray("0001020101"));
    QCOMPARE(port.written[4].mid(6).toHex(), QByteArray("0108"));
    // The send flag is down after the write went through; nothing changed, nothing written.
    QCOMPARE(quint8(eval.frame(KindOutput)[0]), quint8(0));
    port.written.clear();
    // The second cycle gets replies for 40, 41 and 43 only. The types were already written and no
    // output changed, so commands 42 and 44 must not be sent.
    port.feed(reply(40, QByteArray(8, '\0')) + reply(41, QByteArray(2, '\0')) + reply(43, QByteArray(4, '\0')));
    QVERIFY(eval.exchange(&comm, check));
    QCOMPARE(commandsOf(port.written), QList<int>({40, 41, 43}));
}

void TstDevChannelEval::failedExchangeEndsTheCycleAtItsStep()
{
    Eval eval;
    eval.loadScript(KindOutput, 0, 0, script(QStringLiteral("function output_exec() return true end")));
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    // No reply is queued for 44, so the output write meets an empty port.
    port.feed(reply(40, QByteArray(8, '\0')) + reply(41, QByteArray(2, '\0')) + reply(43, QByteArray(4, '\0')));
    QList<int> failed;
    // exchange() returns false as soon as the check returns false, so only the failing step is
    // recorded.
    QVERIFY(!eval.exchange(&comm, [&failed](bool ok, int step) {
        if (!ok)
            failed << step;
        return ok;
    }));
    QCOMPARE(failed, QList<int>({7}));   // the output write, refused by silence
    QCOMPARE(quint8(eval.frame(KindOutput)[0]), quint8(1));   // sent again next time
}

void TstDevChannelEval::registryByKind()
{
    Eval eval;
    // Inputs are banked: 16 channels in all, and bank 1 slot 7 maps to flat index 15 (1×8+7). Slot
    // 8 and bank 2 are out of range and give null rather than a neighbour.
    QCOMPARE(eval.count(KindInput), Eval::InputBanks);
    QCOMPARE(eval.channels(KindInput).size(), 16);
    QCOMPARE(eval.channel(KindInput, 1, 7)->index, quint16(15));
    QCOMPARE(eval.channel(KindInput, 1, 8), nullptr);
    QCOMPARE(eval.channel(KindInput, 2, 0), nullptr);
    // Analog channels sit one per bank, so bank 3 is flat index 3 and bank 4 is past the end. An
    // unknown kind such as 99 also gives null.
    QCOMPARE(eval.channel(KindAnalog, 3, 0)->index, quint16(3));
    QCOMPARE(eval.channel(KindAnalog, 4, 0), nullptr);
    QCOMPARE(eval.channel(99, 0, 0), nullptr);
    // Keys number banks and slots from 1: bank 0, slot 7 becomes _01_08.
    QCOMPARE(eval.keyOf(*eval.channel(KindOutput, 0, 7)), QStringLiteral("probe_output_01_08"));
    // A request for 9 encoders is cut to the table's capacity.
    QCOMPARE(eval.clampToCapacity(KindEncoder, 9), Eval::Encoders);
}

void TstDevChannelEval::encoderSumsWrap()
{
    Eval eval;
    eval.loadScript(KindEncoder, 0, 0, script(QStringLiteral("function encoder_exec(d) return d end")));
    auto *c = static_cast<DevEncoderChannel *>(eval.channel(KindEncoder, 0, 0));
    QVERIFY(c);
    // Start one and zero below the qint32 maximum, so adding the frame's delta of 3 must wrap.
    c->read = std::numeric_limits<qint32>::max() - 1;
    c->write = std::numeric_limits<qint32>::max();
    // Only the first encoder's byte is set; the others stay 0 and do not move their counters.
    quint8 frame[Eval::Encoders] = {3};
    eval.decode(KindEncoder, frame);
    // The read value wraps to min+1 (max−1+3). The script returns the delta unchanged, so write
    // wraps too: max+3 gives min+2.
    QCOMPARE(c->read, std::numeric_limits<qint32>::min() + 1);
    QCOMPARE(c->write, std::numeric_limits<qint32>::min() + 2);
    // The byte is a signed delta: 0xFD reads as −3 and wraps both sums back to where they started.
    frame[0] = quint8(qint8(-3));
    eval.decode(KindEncoder, frame);
    QCOMPARE(c->read, std::numeric_limits<qint32>::max() - 1);
    QCOMPARE(c->write, std::numeric_limits<qint32>::max());
}

void TstDevChannelEval::viewRefreshAndEditedChannel()
{
    Eval eval;
    eval.loadScript(KindAnalog, 2, 0, script(QStringLiteral("function analog_exec(v) return v * 2 end")));
    QSignalSpy values(&eval, &DevEval::signalViewValue);
    QSignalSpy texts(&eval, &DevEval::signalViewText);
    QSignalSpy edited(&eval, &DevEval::signalDataReadWrite);
    QByteArray analog(8, '\0');
    // The frame holds two bytes per analog channel. Byte 4 gives channel 2 the raw value 21, which
    // the script doubles to 42.
    analog[4] = 21;
    const auto *frame = reinterpret_cast<const quint8 *>(analog.constData());

    // No window: nothing is shown.
    eval.decode(KindAnalog, frame);
    // Nothing is emitted while no view is attached, even though the value changed.
    QCOMPARE(values.size(), 0);

    eval.setViewAttached(true);
    eval.setEdited(KindAnalog, 0, 2);
    eval.decode(KindAnalog, frame);
    QCOMPARE(values.size(), 0);   // nothing changed
    eval.setRefresh(KindAnalog, true);
    eval.decode(KindAnalog, frame);
    // The refresh flag makes all 4 analog channels emit once, changed or not, and decode clears
    // the flag afterwards.
    QCOMPARE(values.size(), 4);   // every channel once
    QVERIFY(!eval.refresh(KindAnalog));
    QCOMPARE(edited.size(), 1);
    // The edited channel reports its raw read (21) and the script's result (42).
    QCOMPARE(edited[0][0].toDouble(), 21.0);
    QCOMPARE(edited[0][1].toDouble(), 42.0);

    // The window's full picture: every channel's tag and value.
    values.clear();
    eval.refreshAll();
    // One value and one text per channel: 4 analog, 16 input, 4 encoder and 8 output channels, 32
    // in all.
    QCOMPARE(values.size(), 4 + 16 + 4 + 8);
    QCOMPARE(texts.size(), 4 + 16 + 4 + 8);
    // The third text signal's third argument carries the tag from the script's parameters table.
    QCOMPARE(texts[2][2].toString(), QStringLiteral("T"));
    eval.setViewAttached(false);
    QVERIFY(!eval.refresh(KindInput));
}

void TstDevChannelEval::deviceFileKeysOfTheTable()
{
    const QString path = m_folder->root() + QStringLiteral("/Probe v1.00_K1.json");
    // Key _04 is encoder bank 3, inside the table. Key _05 is past it, so it is never loaded but
    // must survive the save.
    QVERIFY(BoardTest::writeDeviceFile(path, {{QStringLiteral("probe_encoder_04"), script(QStringLiteral("-- four"))},
                                              {QStringLiteral("probe_encoder_05"), script(QStringLiteral("-- none"))}}));
    Eval eval;
    eval.setConfigPath(path);
    eval.loadScripts();
    QVERIFY(eval.getScript(KindEncoder, 3, 0).endsWith(QStringLiteral("-- four")));
    eval.saveScripts();
    JsonStore file;
    file.fileName = path;
    QVERIFY(file.load());
    // Saving writes a key for each of the 32 channels and one for the events script, and keeps the
    // foreign _05 key: 34 keys.
    QCOMPARE(file.keys().size(), 1 + 4 + 16 + 4 + 8 + 1);   // every channel, the events, the foreign key kept

    // The export tries the table's numbers only.
    QTemporaryDir out;
    int count = 0;
    Eval exporter;
    QVERIFY(exporter.exportScripts(out.path(), path, &count));
    // Only the one script inside the table is exported; the foreign key is not tried. The file
    // name is built from the model, kind, aircraft and tag.
    QCOMPARE(count, 1);
    QVERIFY(QFile::exists(out.path() + QStringLiteral("/Probe V1.00 - Encoder - A - T.lua")));
}

void TstDevChannelEval::entryThatDoesNotCheckAtTheNextSave_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fate");
    // Each fate is the text the loader logs before the quoted key; the test looks for exactly that
    // line.
    QTest::newRow("device events") << QStringLiteral("device_event")
                                   << QStringLiteral("not run and replaced by an empty script at the next save");
    QTest::newRow("control") << QStringLiteral("probe_encoder_01")
                             << QStringLiteral("not run and kept until a script is saved under its key");
}

// An entry changed outside the program (its signature no longer matches) is
// not run, and its line tells what the saves do with it: the device-events
// entry gives way to an empty script when any script of the board is saved;
// a control's entry stays as it is until a script is saved for that control.
void TstDevChannelEval::entryThatDoesNotCheckAtTheNextSave()
{
    QFETCH(QString, key);
    QFETCH(QString, fate);
    const bool events = key == DevEval::EventScriptKey;
    const QString path = m_folder->root() + QStringLiteral("/Probe v1.00_K2.json");
    QVERIFY(BoardTest::writeDeviceFile(path, {{key, script(QStringLiteral("function on_device_attach() end"))}}));
    QJsonObject object = fileObject(path);
    QJsonObject entry = object.value(key).toObject();
    // Replaces the stored signature with one that does not match the entry, so the loader treats
    // the entry as changed outside the program.
    entry.insert(QStringLiteral("signature"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    object.insert(key, entry);
    QVERIFY(writeFileObject(path, object));

    DevLogCapture log;
    Eval eval;
    eval.setConfigPath(path);
    eval.loadScripts();
    // The expected line has the form fate: "key".
    QVERIFY2(log.contains(QStringLiteral("%1: \"%2\"").arg(fate, key)), qPrintable(log.lines().join('\n')));
    // A rejected events entry leaves no event engine. A rejected control entry leaves that
    // control's script empty.
    QVERIFY(events ? !eval.hasEventEngine() : eval.getScript(KindEncoder, 0, 0).isEmpty());

    // The user saves another control's script.
    eval.loadScript(KindEncoder, 1, 0, script(QStringLiteral("-- another")));
    eval.saveScripts();
    JsonStore file;
    file.fileName = path;
    QVERIFY(file.load());
    if (events) {
        // After any save the events entry is rewritten as an empty script. firstBadKey() being
        // empty shows that every entry now checks.
        QCOMPARE(file.firstBadKey(), QString());
        QCOMPARE(file.getValue(key), QString());
        return;
    }
    // The rejected control entry is left exactly as it was, signature included.
    QCOMPARE(fileObject(path).value(key), QJsonValue(entry));

    // Then one for this control.
    eval.loadScript(KindEncoder, 0, 0, script(QStringLiteral("-- mine")));
    eval.saveScripts();
    QVERIFY(file.load());
    // Saving a script for this very control finally overwrites the rejected entry.
    QCOMPARE(file.getValue(key), script(QStringLiteral("-- mine")));
}

QTEST_GUILESS_MAIN(TstDevChannelEval)
#include "tst_devchanneleval.moc"
