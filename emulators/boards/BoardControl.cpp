/*
 * Parses and runs the control channel's text commands against the board's engines. execute splits
 * a line into words and passes them to run, then always ends the answer with "ok" or "error: ..."
 * unless the line was blank. run handles the common verbs on one BoardEngine and passes any verb
 * it does not know to that engine's BoardModel. On the master engine, "slave" goes through
 * runSlave, which either plugs or unplugs the slave itself or calls run again with the slave's
 * engine and the remaining words. The mark that "wait" searches from is one value shared by master
 * and slave commands.
 */
#include "emulators/boards/BoardControl.h"

#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/EmulatedBoard.h"

#include <QRegularExpression>

namespace {

// Links a block name typed on the control channel to the engine's settings block; blockByName
// searches kBlocks from start to end.
struct BlockName
{
    const char *name;
    BoardEngine::Block block;
};

const BlockName kBlocks[] = {
    {"local", BoardEngine::BlockLocal},
    {"remote", BoardEngine::BlockRemote},
    {"info", BoardEngine::BlockInfo},
    {"tag", BoardEngine::BlockTag},
};

// Names must match exactly, including case. When nothing matches, *block is left as it was and
// false is returned, so a caller must check the result before using the block.
bool blockByName(const QString &name, BoardEngine::Block *block)
{
    for (const BlockName &b : kBlocks) {
        if (name == QLatin1String(b.name)) {
            *block = b.block;
            return true;
        }
    }
    return false;
}

} // namespace

QStringList BoardControl::help() const
{
    QStringList lines = {
        QStringLiteral("info                  model, version, serial, tag, link state, requests so far"),
        QStringLiteral("record [FROM]         the requests received (from sequence FROM)"),
        QStringLiteral("wait CMD [MS]         wait for a request of command CMD after the last 'mark'"),
        QStringLiteral("mark                  remember the current request count"),
        QStringLiteral("clear                 forget the record"),
        QStringLiteral("last CMD              payload of the last accepted write of command CMD (hex)"),
        QStringLiteral("fault KIND [cmd=N] [after=N] [count=N] [value=N] [data=HEX] [steps=1]"),
        QStringLiteral("                      kinds: refuse length trailing silent late drop badecho presence identity otherport ack (serial write acknowledgement, value=byte, -1 none) twice (the reply sent twice)"),
        QStringLiteral("                      steps=1: only reads whose reply would carry knob or encoder steps"),
        QStringLiteral("                      address (a routed reply naming the slave at value=ADDR)"),
        QStringLiteral("faults [clear]        list or remove the faults"),
        QStringLiteral("serial TEXT           serial number text of the device information block"),
        QStringLiteral("badserial             a serial with path characters and no NUL"),
        QStringLiteral("tag TEXT              the user tag"),
        QStringLiteral("block NAME [HEX]      show or set a settings block: local remote info tag"),
        QStringLiteral("readdata CMD HEX      answer reads of CMD with these bytes"),
        QStringLiteral("writecmd CMD          accept writes of CMD"),
        QStringLiteral("announce              UDP: send the opening datagram again"),
        QStringLiteral("drop                  the board goes away (closes its connection or socket)"),
        QStringLiteral("unplug, plug          USB: the board is unplugged, and plugged in again"),
        QStringLiteral("quit                  end the emulator"),
        QStringLiteral("slaves                the RS-485 slaves: address, model, plugged or not"),
        QStringLiteral("slave ADDR COMMAND    a command for the slave at ADDR (unplug, plug: it leaves or joins the bus)"),
    };
    // Only the master engine's model adds lines here, so verbs that only a slave's model knows are
    // not listed, even though run still passes them on.
    if (BoardModel *model = m_board->engine()->model())
        lines += model->controlHelp();
    return lines;
}

// A blank line gives an empty answer, with no "ok". run returns false with no error only when no
// verb matched. For example, "frob 1" answers the single line "error: unknown command 'frob' (try
// help)".
QStringList BoardControl::execute(const QString &line, bool *quit)
{
    // Splitting on runs of whitespace and skipping empty parts means "wait   0x20  100" gives
    // exactly three words.
    const QStringList args = line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (args.isEmpty())
        return {};
    QStringList out;
    QString error;
    bool q = false;
    if (!run(m_board->engine(), args, &out, &error, &q) && error.isEmpty())
        error = QStringLiteral("unknown command '%1' (try help)").arg(args[0]);
    out.append(error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error: ") + error);
    // quit is optional, and q becomes true only when run reaches the "quit" verb.
    if (quit)
        *quit = q;
    return out;
}

bool BoardControl::runSlave(const QStringList &args, QStringList *out, QString *error)
{
    bool ok = false;
    // Base 0 lets the address be written in hex with a 0x prefix.
    const int address = args.value(0).toInt(&ok, 0);
    // Address 0, values that do not fit in a byte, and addresses with no slave engine all give
    // null. These cases and a missing verb report usage. Returning true with error set keeps
    // execute from replacing it with "unknown command".
    BoardEngine *slave = ok && address > 0 && address < 256 ? m_board->slaveEngine(quint8(address)) : nullptr;
    if (!slave || args.size() < 2) {
        *error = QStringLiteral("slave ADDR COMMAND, ADDR one of the slaves");
        return true;
    }
    const QString verb = args[1];
    // For a slave, "drop" takes it off the bus, the same as "unplug", instead of closing the
    // runner's link.
    if (verb == QLatin1String("unplug") || verb == QLatin1String("drop")) {
        m_board->unplugSlave(quint8(address));
        return true;
    }
    if (verb == QLatin1String("plug")) {
        m_board->plugSlave(quint8(address));
        return true;
    }
    // These verbs act on the runner's link or process, or would nest slave commands, so they are
    // refused here instead of reaching the shared run branches.
    if (verb == QLatin1String("announce") || verb == QLatin1String("quit") || verb == QLatin1String("slave")) {
        *error = QStringLiteral("not for a slave: %1").arg(verb);
        return true;
    }
    // The quit flag from the slave's run is thrown away, so no slave command can end the runner.
    bool quit = false;
    return run(slave, args.mid(1), out, error, &quit);
}

// Returns false only for a verb that is unknown here and either has no model to pass it to or is
// refused by the model. Returning true with *error empty means success. The master-only verbs are
// checked by comparing engine with the board's master engine.
bool BoardControl::run(BoardEngine *engine, const QStringList &args, QStringList *out, QString *error, bool *quit)
{
    const QString verb = args[0];
    const bool master = engine == m_board->engine();
    if (master && verb == QLatin1String("slave"))
        return runSlave(args.mid(1), out, error);
    if (master && verb == QLatin1String("slaves")) {
        // The board knows every slave address, but only slaves attached to the master engine's bus
        // count as plugged, so the two lists are compared.
        const QList<quint8> plugged = engine->slaveAddresses();
        for (quint8 a : m_board->slaveAddresses())
            out->append(QStringLiteral("slave %1 %2 %3").arg(a).arg(m_board->slaveEngine(a)->describe(),
                        plugged.contains(a) ? QStringLiteral("plugged") : QStringLiteral("unplugged")));
        return true;
    }
    bool ok = true;
    // An argument that is missing or not a number returns 0 and clears ok. Branches that do not
    // check ok still run with that 0, and the "bad number" error is added at the end.
    auto number = [&](int i) {
        bool good = false;
        const int v = args.value(i).toInt(&good, 0);
        if (!good)
            ok = false;
        return v;
    };
    if (verb == QLatin1String("help")) {
        *out = help();
    } else if (verb == QLatin1String("info")) {
        out->append(engine->describe());
        out->append(QStringLiteral("tag '%1'").arg(engine->tag()));
        BoardLink *link = m_board->link();
        out->append(QStringLiteral("link %1 %2 local-port %3 connections %4 requests %5")
                        .arg(link->kind(), link->isUp() ? QStringLiteral("up") : QStringLiteral("down"))
                        .arg(link->localPort()).arg(link->upCount()).arg(engine->requestCount()));
    } else if (verb == QLatin1String("record")) {
        // A bad FROM parses as 0, so the whole record is listed and then the error follows. A
        // negative FROM becomes a very large unsigned value and lists nothing.
        const quint32 from = args.size() > 1 ? quint32(number(1)) : 0;
        for (const BoardRequest &r : engine->requests(from))
            out->append(r.toText());
    } else if (verb == QLatin1String("mark")) {
        // The request count is the sequence number the next request will get, so a later "wait"
        // finds only requests that arrive after this mark.
        m_mark = engine->requestCount();
        out->append(QString::number(m_mark));
    } else if (verb == QLatin1String("wait")) {
        const int cmd = number(1);
        const int ms = args.size() > 2 ? number(2) : 5000;
        if (ok) {
            // The result is the sequence number of the first matching request at or after the
            // mark. Asking the record from that number and taking the first entry prints just that
            // request.
            const qint64 seq = engine->waitForCommand(quint8(cmd), m_mark, ms);
            if (seq < 0)
                *error = QStringLiteral("no request of command %1 within %2 ms").arg(cmd).arg(ms);
            else
                out->append(engine->requests(quint32(seq)).value(0).toText());
        }
    } else if (verb == QLatin1String("clear")) {
        engine->clearRecord();
    } else if (verb == QLatin1String("last")) {
        const int cmd = number(1);
        if (ok)
            out->append(QString::fromLatin1(engine->lastWrite(quint8(cmd)).toHex()));
    } else if (verb == QLatin1String("fault")) {
        BoardFault fault;
        // Returns at once so that a parse error from BoardFault::parse is kept and no "bad number"
        // check follows.
        if (BoardFault::parse(args.mid(1), &fault, error))
            engine->addFault(fault);
        return true;
    } else if (verb == QLatin1String("faults")) {
        if (args.value(1) == QLatin1String("clear"))
            engine->clearFaults();
        else
            for (const BoardFault &f : engine->faults())
                out->append(f.toText());
    } else if (verb == QLatin1String("serial")) {
        // The remaining words are joined with single spaces, so repeated spaces are lost. With no
        // words the serial becomes empty.
        engine->setSerial(args.mid(1).join(QLatin1Char(' ')));
    } else if (verb == QLatin1String("badserial")) {
        engine->setMaliciousSerial();
    } else if (verb == QLatin1String("tag")) {
        engine->setTag(args.mid(1).join(QLatin1Char(' ')));
    } else if (verb == QLatin1String("block")) {
        BoardEngine::Block block;
        if (!blockByName(args.value(1), &block)) {
            *error = QStringLiteral("block local|remote|info|tag [HEX]");
        } else if (args.size() > 2) {
            // The new bytes must have exactly the block's current size, which is set by the
            // model's layout, so a hex string of the wrong length changes nothing.
            if (!engine->setBlock(block, QByteArray::fromHex(args[2].toLatin1())))
                *error = QStringLiteral("wrong block size");
        } else {
            out->append(QString::fromLatin1(engine->block(block).toHex()));
        }
    } else if (verb == QLatin1String("readdata")) {
        const int cmd = number(1);
        // Exactly three words are required, so the hex data cannot contain spaces.
        if (ok && args.size() == 3)
            engine->setReadData(quint8(cmd), QByteArray::fromHex(args[2].toLatin1()));
        else
            *error = QStringLiteral("readdata CMD HEX");
    } else if (verb == QLatin1String("writecmd")) {
        const int cmd = number(1);
        if (ok)
            engine->declareWrite(quint8(cmd));
    } else if (verb == QLatin1String("announce") || verb == QLatin1String("plug")) {
        // Both verbs call the board's announce and both of the next verbs call drop. The board
        // decides what each means for its transport.
        m_board->announce();
    } else if (verb == QLatin1String("drop") || verb == QLatin1String("unplug")) {
        m_board->drop();
    } else if (verb == QLatin1String("quit")) {
        *quit = true;
    } else if (BoardModel *model = engine->model()) {
        // The model receives every word, including the verb, and its return value decides whether
        // execute reports an unknown command.
        return model->control(args, out, error);
    } else {
        return false;
    }
    // A bad number is reported only when no other error has been set.
    if (!ok && error->isEmpty())
        *error = QStringLiteral("bad number in '%1'").arg(args.join(QLatin1Char(' ')));
    return true;
}
