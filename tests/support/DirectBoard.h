#pragma once

// A board's driver that the test polls itself, every request answered at
// once by the emulated board's engine in this process (the datagram framing,
// as over UDP): the order of a driver's steps, and what a step makes of the
// jobs posted before it. Header-only.

#include "emulators/boards/BoardEngine.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevMultiComm.h"
#include "support/BoardTestSupport.h"

#include <QtTest>

#include <cstring>
#include <memory>

namespace BoardTest {

template <typename Driver> struct DirectBoard
{
    DirectBoard(const PackInfo &identity, std::unique_ptr<BoardModel> model, const QString &serial,
                const QString &tag)
        : engine(identity.modelId, identity.major, identity.minor), port(&engine)
    {
        engine.setModel(std::move(model));
        engine.setSerial(serial);
        engine.setTag(tag);
        comm.setPort(DevMultiComm::KindUdp, &port);
        driver = std::make_unique<Driver>(&row, &identity);
    }
    // One step, after the jobs posted before it, as the connection runs them.
    int poll()
    {
        driver->runJobs();
        return driver->poll(&comm);
    }
    // Polls until the driver is in `state`, six steps at the most.
    bool reach(int state)
    {
        for (int i = 0; i < 6 && driver->state() != state; ++i)
            poll();
        return driver->state() == state;
    }
    QList<BoardRequest> since(quint32 mark) const { return engine.requests(mark); }

    BoardEngine engine;
    EnginePort port;
    DevMultiComm comm;
    TreeNode row{nullptr};
    std::unique_ptr<Driver> driver;
};

// A tag saved and written back sends the driver to read its blocks again; a
// second save that comes before that read is not replaced by the board's old
// bytes: it goes out at the next cycle. The driver is running its cycle and
// reads its blocks with commands 21, 23, 25 and 26.
template <typename Driver> void checkSaveBeforeTheReadBack(DirectBoard<Driver> &board)
{
    const auto tagOf = [](const char *text) {
        QByteArray tag(Driver::UserTagSize, '\0');
        std::memcpy(tag.data(), text, std::strlen(text));
        return tag;
    };
    const auto save = [&board](const QByteArray &tag) {
        return board.driver->jobQueue()->post([&board, tag] { board.driver->setUserTagBlock(tag); });
    };
    QVERIFY(save(tagOf("First")));
    QCOMPARE(board.poll(), 1);
    QCOMPARE(board.engine.tag(), QStringLiteral("First"));
    QCOMPARE(board.driver->state(), int(Driver::StateSettings));
    const QByteArray second = tagOf("Second");
    QVERIFY(save(second));
    const quint32 mark = board.engine.requestCount();
    QCOMPARE(board.poll(), 1);
    QCOMPARE(commandsOf(board.since(mark)), QList<int>({21, 23, 25, 26}));
    QCOMPARE(board.driver->userTagBlock(), second);
    QCOMPARE(board.poll(), 1);
    QCOMPARE(board.since(mark).last().command, quint8(27));
    QCOMPARE(board.engine.tag(), QStringLiteral("Second"));
    QCOMPARE(board.poll(), 1);
    QCOMPARE(board.driver->userTag(), QStringLiteral("Second"));
}

// The rows of checkRefusedBlockDropped: each settings block of a board with
// the command that writes it.
inline void refusedBlockRows(int localWrite, int remoteWrite, int tagWrite)
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("block");
    QTest::newRow("local network") << int(DevDriver::SettingsEthLocal) << localWrite << QStringLiteral("local network");
    QTest::newRow("remote endpoint") << int(DevDriver::SettingsEthRemote) << remoteWrite
                                     << QStringLiteral("remote endpoint");
    QTest::newRow("user tag") << int(DevDriver::SettingsUserTag) << tagWrite << QStringLiteral("user tag");
}

// A block the board refuses every time is written at three steps, then
// dropped with one ERROR line naming the board ("<name> "<serial>"") and the
// block: only that step fails, the steps after it send it no more and the
// board runs on. The driver is running its cycle; the block is the row's of
// refusedBlockRows.
template <typename Driver>
void checkRefusedBlockDropped(DirectBoard<Driver> &board, const QString &boardName, const DevLogCapture &log)
{
    QFETCH(int, kind);
    QFETCH(int, command);
    QFETCH(QString, block);
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = command;
    refuse.count = 0;
    board.engine.addFault(refuse);
    const int state = board.driver->state();
    const auto which = DevDriver::SettingsBlockKind(kind);
    QVERIFY(board.driver->jobQueue()->post([&board, which] { board.driver->setSettingsBlock(which, "Saved"); }));
    const quint32 mark = board.engine.requestCount();
    const int errors = log.count(QStringLiteral("[ERROR]"));
    QList<int> results;
    for (int i = 0; i < 8; ++i)
        results << board.poll();
    QCOMPARE(results.count(DevDriver::PollFailed), 1);
    QCOMPARE(commandsOf(board.since(mark)).count(command), 3);
    QCOMPARE(log.count(QStringLiteral("[ERROR] %1, %2 block not written after 3 tries: the board refused it")
                           .arg(boardName, block)),
             1);
    QCOMPARE(log.count(QStringLiteral("[ERROR]")) - errors, 1);
    QCOMPARE(board.driver->state(), state);
}

} // namespace BoardTest
