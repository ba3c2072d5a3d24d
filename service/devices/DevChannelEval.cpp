/*
 * Runs the channels of a scripted board. The model's kind table gives each kind a slot with its
 * channel records and one frame buffer. exchange() walks the kinds in table order: it reads and
 * decodes input kinds, or encodes and writes output kinds, through DevMultiComm. The passes update
 * readings, call each channel's Lua cycle functions when they are due, and emit view values only
 * while a view is attached. A per-kind refresh bit forces one emission of every channel. Each
 * channel's script is loaded by its key from the config store into its own LuaEngine, and a
 * failing call drops that engine. The Lua getters find this evaluator through the global "this".
 */
#include "service/devices/DevChannelEval.h"

#include "service/devices/DevMultiComm.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <lua.hpp>

namespace {

quint16 u16At(const quint8 *frame, int at)
{
    // Little-endian: the bytes 0xFF, 0x03 give 1023.
    return quint16(frame[at] | (frame[at + 1] << 8));
}

bool differs(double a, double b)
{
    return !(a == b); // a NaN differs from everything
}

// Analog readings above this are clipped to it.
constexpr quint16 MaxAnalogReading = 1023;

} // namespace

DevChannelEval::DevChannelEval(const Model &model, QObject *parent) : DevEval(parent), m_model(model)
{
    // One slot per kind, appended in table order, so slot i always belongs to kinds[i]; each frame
    // starts zeroed at the kind's frameSize.
    for (int i = 0; i < m_model.kindCount; ++i) {
        const Kind &k = m_model.kinds[i];
        Slot slot;
        slot.frame = QByteArray(k.frameSize, '\0');
        m_slots.append(slot);
        // With several kinds that have a types command, the size of the last one is kept.
        if (k.typesCommand != 0)
            m_typesFrame = QByteArray(k.typesSize, '\0');
    }
}

DevChannelEval::~DevChannelEval()
{
    deleteEventEngine();
    clearChannels();
}

// ---------------------------------------------------------------------------
// Registry

const DevChannelEval::Kind *DevChannelEval::kindOf(qint32 kind) const
{
    // A linear search that returns the first kind whose script kind matches, or null when the
    // model has none.
    for (int i = 0; i < m_model.kindCount; ++i)
        if (m_model.kinds[i].script->kind == kind)
            return &m_model.kinds[i];
    return nullptr;
}

DevChannelEval::Slot *DevChannelEval::slotOf(qint32 kind)
{
    const Kind *k = kindOf(kind);
    // The kind's distance from the start of the table is its slot index.
    return k ? &m_slots[k - m_model.kinds] : nullptr;
}

const DevChannelEval::Slot *DevChannelEval::slotOf(qint32 kind) const
{
    const Kind *k = kindOf(kind);
    return k ? &m_slots[k - m_model.kinds] : nullptr;
}

void DevChannelEval::setCount(qint32 kind, int count)
{
    const Kind *k = kindOf(kind);
    if (!k)
        return;
    Slot &slot = m_slots[k - m_model.kinds];
    // The old records are deleted before the new count is made.
    qDeleteAll(slot.channels);
    slot.channels.clear();
    // A negative count becomes 0.
    slot.count = qMax(0, count);
    // Banked kinds get 8 records per bank, indexed bank * 8 + port. For example, count 2 makes 16
    // records, and bank 1 port 3 is index 11. Other kinds get one record per count, with bank
    // equal to the index.
    if (k->script->banked) {
        for (int b = 0; b < slot.count; ++b)
            for (int p = 0; p < 8; ++p)
                slot.channels.append(k->make(quint16(b * 8 + p), quint8(b), quint8(p)));
    } else {
        for (int i = 0; i < slot.count; ++i)
            slot.channels.append(k->make(quint16(i), quint8(i), 0));
    }
}

int DevChannelEval::count(qint32 kind) const
{
    const Slot *slot = slotOf(kind);
    return slot ? slot->count : 0;
}

int DevChannelEval::clampToCapacity(qint32 kind, int count) const
{
    // An unknown kind passes the count through unchanged.
    const Kind *k = kindOf(kind);
    return k ? qMin(count, k->capacity) : count;
}

void DevChannelEval::clearChannels()
{
    for (Slot &slot : m_slots) {
        qDeleteAll(slot.channels);
        slot.channels.clear();
        slot.count = 0;
    }
}

const QList<DevChannel *> &DevChannelEval::channels(qint32 kind) const
{
    // A static empty list is returned so an unknown kind still gets a valid reference.
    static const QList<DevChannel *> none;
    const Slot *slot = slotOf(kind);
    return slot ? slot->channels : none;
}

DevChannel *DevChannelEval::channel(qint32 kind, quint8 bankOrIndex, quint8 port) const
{
    const Kind *k = kindOf(kind);
    if (!k)
        return nullptr;
    const QList<DevChannel *> &list = m_slots[k - m_model.kinds].channels;
    // Banked kinds take a bank and a port below 8: bank 2, port 5 is index 21. Other kinds use
    // bankOrIndex alone and ignore the port.
    if (k->script->banked && port >= 8)
        return nullptr;
    const int i = k->script->banked ? int(bankOrIndex) * 8 + int(port) : int(bankOrIndex);
    return i < list.size() ? list.at(i) : nullptr;
}

QString DevChannelEval::keyOf(const DevChannel &c) const
{
    const Kind *k = kindOf(qint32(c.kind));
    if (!k)
        return QString();
    // Banked kinds are keyed by bank and port, others by their index cut to 8 bits with the
    // record's port; an unknown kind has an empty key.
    return k->script->key(k->script->banked ? c.bank : quint8(c.index), c.port);
}

QByteArray &DevChannelEval::frame(qint32 kind)
{
    // Unknown kinds share one static empty array.
    static QByteArray none;
    Slot *slot = slotOf(kind);
    return slot ? slot->frame : none;
}

// ---------------------------------------------------------------------------
// Script calls

bool DevChannelEval::runs(const DevChannel &c)
{
    return c.engine && c.engine->getParameters().enabled;
}

bool DevChannelEval::due(DevChannel &c)
{
    // With no engine the delay is 0, so the channel counts as due on every pass.
    const qint32 delay = c.engine ? c.engine->getParameters().delay : 0;
    // A delay of 0 or below runs on every pass.
    if (delay <= 0 || !c.timer.isValid() || c.timer.elapsed() > delay) {
        // The first call finds the timer not yet valid and runs. With delay 100, the channel then
        // runs again only once more than 100 ms have passed; the timer restarts at each run.
        c.timer.restart();
        return true;
    }
    return false;
}

void DevChannelEval::dropEngine(DevChannel &c)
{
    // All references are zeroed along with the engine, and a zero reference means no function, so
    // the record is then treated as having no script.
    c.engine.reset();
    c.initRef = 0;
    std::fill(std::begin(c.exec), std::end(c.exec), 0);
}

bool DevChannelEval::call(DevChannel &c, int ref, int nresults, std::initializer_list<qint64> args)
{
    // Integer arguments are pushed in order. On success the results stay on the engine's stack,
    // and the caller reads them and calls endCall().
    LuaEngine *engine = c.engine.get();
    engine->pushFunction(ref);
    for (qint64 a : args)
        engine->pushInteger(a);
    if (engine->callFunction(int(args.size()), nresults))
        return true;
    const QString error = engine->getError();
    // On failure the engine is dropped, so after a false result the caller must not touch
    // c.engine.
    dropEngine(c);
    if (m_viewAttached)
        emit signalScriptResult(false, error);
    return false;
}

void DevChannelEval::passDone(qint32 kind)
{
    // Clears the kind's refresh bit once a pass has finished, so a forced emission of every
    // channel happens once.
    if (m_viewAttached)
        setRefresh(kind, false);
}

DevChannelEval *DevChannelEval::evalOf(lua_State *L)
{
    // "this" is the light userdata registered in loadChannel(); any other value yields null.
    lua_getglobal(L, "this");
    auto *eval = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? static_cast<DevChannelEval *>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    return eval;
}

// ---------------------------------------------------------------------------
// The shared passes

void DevChannelEval::decodeAnalog(DevChannelEval &eval, qint32 kind, const quint8 *frame)
{
    for (DevAnalogChannel *c : eval.channelsAs<DevAnalogChannel>(kind)) {
        c->prevRead = c->read;
        // Each channel's reading comes from the two bytes at 2 * index.
        c->read = qMin<quint16>(u16At(frame, 2 * c->index), MaxAnalogReading);
        if (runs(*c) && due(*c) && c->exec[0]) {
            // A failing script ends the pass here. The channels after it keep their last reading,
            // and passDone() is skipped, so the refresh bit stays set.
            if (!eval.call(*c, c->exec[0], 1, {c->read}))
                return;
            const double result = c->engine->getNumber();
            c->engine->endCall();
            c->prevWrite = c->write;
            c->write = result;
        }
        // A channel is emitted when its reading or written value changed, or when its kind is
        // being refreshed.
        if (eval.m_viewAttached && (c->read != c->prevRead || differs(c->prevWrite, c->write) || eval.refresh(kind)))
            eval.emitValue(*c);
    }
    eval.passDone(kind);
}

void DevChannelEval::decodeInputs(DevChannelEval &eval, qint32 kind, const quint8 *frame)
{
    for (DevInputChannel *c : eval.channelsAs<DevInputChannel>(kind)) {
        // The channel's level is bit `port` of byte `bank`. From state 0, level 1 gives Down and
        // level 0 gives None; from state 1, level 1 gives Press and level 0 gives Up.
        const quint8 level = (frame[c->bank] >> c->port) & 1;
        if (c->state == 0)
            c->event = level ? DevEventDown : DevEventNone;
        else
            c->event = level ? DevEventPress : DevEventUp;
        c->prevState = c->state;
        c->state = level;
        // Edge functions sit at exec[event - 1]: Down uses exec[0], Press exec[1] and Up exec[2].
        // They run on every edge, without waiting for the delay.
        if (runs(*c)) {
            // exec: down, press, up, on, off.
            const int edge = c->event == DevEventNone ? 0 : c->exec[c->event - 1];
            if (edge) {
                if (!eval.call(*c, edge, 1))
                    return;
                c->write = c->engine->getNumber();
                c->engine->endCall();
            }
            // The on and off functions, exec[3] for state 1 and exec[4] for state 0, run only when
            // due. Their result replaces what an edge function wrote in the same pass.
            if (c->engine && due(*c)) {
                const int level = c->state ? c->exec[3] : c->exec[4];
                if (level) {
                    if (!eval.call(*c, level, 1))
                        return;
                    c->write = c->engine->getNumber();
                    c->engine->endCall();
                }
            }
        }
        // Only a state change or a refresh emits; a changed written value alone does not.
        if (eval.m_viewAttached && (c->state != c->prevState || eval.refresh(kind)))
            eval.emitValue(*c);
    }
    eval.passDone(kind);
}

void DevChannelEval::fillEncoderTypes(DevChannelEval &eval, qint32 kind, quint8 *frame)
{
    // Encoder i's type goes at byte 1 + i; byte 0 is not written here.
    for (const DevEncoderChannel *c : eval.channelsAs<DevEncoderChannel>(kind))
        frame[1 + c->index] = c->type;
}

void DevChannelEval::decodeEncoders(DevChannelEval &eval, qint32 kind, const quint8 *frame)
{
    // Unlike the other passes, a failing script does not end this one: the
    // board has handed its steps over, and the encoders after it would lose theirs.
    for (DevEncoderChannel *c : eval.channelsAs<DevEncoderChannel>(kind)) {
        // The byte is a signed step count: 0xFE is -2. A zero step skips the channel completely,
        // including its emission during a refresh.
        const qint8 delta = qint8(frame[c->index]);
        if (delta == 0)
            continue;
        // Both sums wrap as 32-bit values.
        c->read = qint32(quint32(c->read) + quint32(qint32(delta)));
        // The script receives the step and returns an integer that is added to `write`, wrapping
        // like `read`: 2147483647 + 1 gives -2147483648.
        if (runs(*c) && c->exec[0] && eval.call(*c, c->exec[0], 1, {delta})) {
            c->write = qint32(quint32(c->write) + quint32(c->engine->getInteger()));
            c->engine->endCall();
        }
        if (eval.m_viewAttached)
            eval.emitValue(*c);
    }
    eval.passDone(kind);
}

bool DevChannelEval::evalOutputs(DevChannelEval &eval, qint32 kind, quint8 *frame, int firstBank)
{
    // While outputs are set by hand the frame is left as it is, and the result is still true, so
    // the frame is written. The refresh bit stays set, so when scripts take over again every
    // channel's bit is written and emitted.
    if (eval.m_manualOutputs) {
        eval.setRefresh(kind, true);
        return true;
    }
    for (DevOutputChannel *c : eval.channelsAs<DevOutputChannel>(kind)) {
        c->prevState = c->state;
        // A disabled or scriptless channel is driven to 0. A running channel keeps its state until
        // it is due; once due, it takes its function's result, or 0 if it has no function.
        if (runs(*c)) {
            if (due(*c)) {
                if (c->exec[0]) {
                    // A failing script ends the pass and skips passDone(); the false result keeps
                    // exchange() from writing this frame.
                    if (!eval.call(*c, c->exec[0], 1))
                        return false;
                    c->state = c->engine->getBoolean() ? 1 : 0;
                    c->engine->endCall();
                } else {
                    c->state = 0;
                }
            }
        } else {
            c->state = 0;
        }
        if (c->state != c->prevState || eval.refresh(kind)) {
            // Byte 0 is raised whenever any channel changes or is refreshed.
            frame[0] = 1;
            if (eval.m_viewAttached)
                eval.emitValue(*c);
            // For example, with firstBank 1, bank 0, port 3 turned on sets 0x08 in frame[1].
            const quint8 bit = quint8(1u << c->port);
            quint8 &bank = frame[firstBank + c->bank];
            bank = quint8(c->state ? (bank | bit) : (bank & ~bit));
        }
    }
    eval.passDone(kind);
    // A byte 0 left raised by an earlier write that failed also counts, so that frame is sent
    // again.
    return frame[0] != 0;
}

DevViewValue DevChannelEval::viewAnalog(const DevChannel &c)
{
    const auto &a = static_cast<const DevAnalogChannel &>(c);
    return {0, double(a.read), a.write};
}

DevViewValue DevChannelEval::viewInput(const DevChannel &c)
{
    const auto &i = static_cast<const DevInputChannel &>(c);
    return {0, double(i.state), i.write};
}

DevViewValue DevChannelEval::viewEncoder(const DevChannel &c)
{
    const auto &e = static_cast<const DevEncoderChannel &>(c);
    return {0, double(e.read), double(e.write)};
}

// An output has no reading; its state is shown as the written value.
DevViewValue DevChannelEval::viewOutput(const DevChannel &c)
{
    return {0, 0, double(static_cast<const DevOutputChannel &>(c).state)};
}

void DevChannelEval::registerChannelGetters(LuaEngine &engine)
{
    // Only analog readings and input states can be read from scripts.
    engine.registerFunction("getAnalog", &DevChannelEval::luaGetAnalog);
    engine.registerFunction("getInput", &DevChannelEval::luaGetInput);
}

int DevChannelEval::luaGetAnalog(lua_State *L)
{
    const lua_Integer n = luaL_checkinteger(L, 1);
    const DevChannelEval *eval = evalOf(L);
    // The argument is 1-based, and only its low 8 bits count: 257 reads channel 1. Out of range
    // gives 0.
    const int k = int(n & 0xFF);
    lua_Integer result = 0;
    if (eval && k >= 1 && k <= eval->channels(DevKindAnalog).size())
        result = static_cast<const DevAnalogChannel *>(eval->channels(DevKindAnalog).at(k - 1))->read;
    lua_pushinteger(L, result);
    return 1;
}

int DevChannelEval::luaGetInput(lua_State *L)
{
    const int b = int(luaL_checkinteger(L, 1) & 0xFF);
    const int p = int(luaL_checkinteger(L, 2) & 0xFF);
    const DevChannelEval *eval = evalOf(L);
    lua_Integer result = 0;
    // Bank and port are 1-based: getInput(2, 3) reads index 10. Out of range gives 0.
    const int index = (b - 1) * 8 + (p - 1);
    if (eval && b >= 1 && p >= 1 && p <= 8 && index < eval->channels(DevKindInput).size())
        result = static_cast<const DevInputChannel *>(eval->channels(DevKindInput).at(index))->state;
    lua_pushinteger(L, result);
    return 1;
}

void DevChannelEval::decode(qint32 kind, const quint8 *frame)
{
    const Kind *k = kindOf(kind);
    // Unknown kinds and kinds without a decode function are left alone.
    if (k && k->decode)
        k->decode(*this, kind, frame);
}

bool DevChannelEval::encode(qint32 kind, quint8 *frame)
{
    const Kind *k = kindOf(kind);
    // False for an unknown kind or a kind without an encode function.
    return k && k->encode && k->encode(*this, kind, frame);
}

bool DevChannelEval::exchange(DevMultiComm *comm, const std::function<bool(bool ok, int step)> &check)
{
    for (int i = 0; i < m_model.kindCount; ++i) {
        const Kind &k = m_model.kinds[i];
        Slot &slot = m_slots[i];
        const qint32 kind = k.script->kind;
        // Kinds with no channels or no command are skipped.
        if (slot.count == 0 || k.command == 0)
            continue;
        auto *bytes = reinterpret_cast<quint8 *>(slot.frame.data());
        if (k.typesCommand != 0 && m_encoderTypesChanged) {
            // Lowered before the write: failed types wait for the next init that sets one.
            m_encoderTypesChanged = false;
            fillEncoderTypes(*this, kind, reinterpret_cast<quint8 *>(m_typesFrame.data()));
            // A null comm counts as a failed transfer. When check() returns false, the whole
            // exchange stops, and the later kinds wait for the next cycle.
            if (!check(comm && comm->write(k.typesCommand, m_typesFrame.constData(), k.typesSize), k.typesStep))
                return false;
        }
        // Input kinds are read, then decoded. Output kinds are written only when encode reported
        // something to send.
        if (k.decode) {
            if (!check(comm && comm->read(k.command, slot.frame.data(), k.frameSize), k.step))
                return false;
            k.decode(*this, kind, bytes);
        } else if (k.encode && k.encode(*this, kind, bytes)) {
            if (!check(comm && comm->write(k.command, slot.frame.constData(), k.frameSize), k.step))
                return false;
            // The send flag stays up until a write went through, so a failed
            // frame is sent again on the next cycle.
            if (k.sendFlag)
                bytes[0] = 0;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// View

void DevChannelEval::setViewAttached(bool attached)
{
    m_viewAttached = attached;
    // Detaching the view also clears every refresh bit; attaching sets none, so refreshAll() or
    // setRefresh() brings the view up to date.
    if (!attached)
        m_refresh = 0;
}

void DevChannelEval::setRefresh(qint32 kind, bool on)
{
    // Only kinds 0..31 have a bit; other kinds are never refreshed and emit only on change.
    if (kind < 0 || kind >= 32)
        return;
    if (on)
        m_refresh |= 1u << kind;
    else
        m_refresh &= ~(1u << kind);
}

bool DevChannelEval::refresh(qint32 kind) const
{
    return kind >= 0 && kind < 32 && (m_refresh & (1u << kind)) != 0;
}

void DevChannelEval::setRefreshAll(bool on)
{
    // All 32 bits are set or cleared.
    m_refresh = on ? ~0u : 0u;
}

void DevChannelEval::setEdited(qint32 kind, quint8 bank, quint8 port)
{
    m_editKind = kind;
    m_editBank = bank;
    m_editPort = port;
}

bool DevChannelEval::isEdited(const DevChannel &c) const
{
    if (qint32(c.kind) != m_editKind)
        return false;
    const Kind *k = kindOf(qint32(c.kind));
    if (k && k->script->banked)
        return c.bank == m_editBank && c.port == m_editPort;
    // For kinds that are not banked, the port given to setEdited() holds the index:
    // setEdited(kind, 0, 5) selects index 5.
    return c.index == m_editPort;
}

void DevChannelEval::emitValue(const DevChannel &c, bool valid)
{
    const Kind *k = kindOf(qint32(c.kind));
    if (!k)
        return;
    // The edited channel also reports its read and write pair, with `valid` passed through.
    const DevViewValue value = k->view(c);
    emit signalViewValue(qint32(c.kind), c.index, value);
    if (isEdited(c))
        emit signalDataReadWrite(value.read, value.write, valid);
}

void DevChannelEval::emitTag(const DevChannel &c, const QString &tag)
{
    emit signalViewText(qint32(c.kind), c.index, tag);
}

void DevChannelEval::refreshAll()
{
    for (const Slot &slot : std::as_const(m_slots)) {
        for (const DevChannel *c : slot.channels) {
            // Each channel's tag, empty when it has no engine, is sent before its value.
            emitTag(*c, c->engine ? QString::fromUtf8(c->engine->getParameters().tag) : QString());
            emitValue(*c);
        }
    }
}

// ---------------------------------------------------------------------------
// Scripts

void DevChannelEval::loadChannel(DevChannel *c, const QString &script, bool missing)
{
    const DevScriptKind &k = *kindOf(qint32(c->kind))->script;
    // The debug link exists only when it was made while a view was attached, and it is cut before
    // the engine goes.
    if (c->engine && m_viewAttached)
        disconnect(c->engine.get(), &LuaEngine::signalScriptDebug, this, &DevEval::slotScriptDebug);
    dropEngine(*c);
    // The old engine is dropped and the tag cleared before anything else, so a script that fails
    // leaves the channel with no script and no tag.
    emitTag(*c, QString());
    // An empty text is no script: nothing to run, nothing wrong.
    if (script.isEmpty() && !(missing && m_model.missingKeyFails)) {
        // With no script text, success is reported and the channel has no engine. A key that is
        // absent in a model with missingKeyFails instead goes on to load, and that load decides
        // the result.
        if (m_viewAttached)
            emit signalScriptResult(true, ValidScriptText);
        return;
    }
    c->engine = std::make_unique<LuaEngine>();
    LuaEngine *engine = c->engine.get();
    engine->setScript(script);
    bool ok = engine->load();
    if (ok) {
        // The getters find this evaluator through "this".
        engine->registerPointer("this", this);
        registerGlobals(*engine);
        // Function references are taken in the order of the kind's names, up to MaxCycleFunctions
        // or the first null name; a name the script lacks gives 0.
        for (int i = 0; i < DevScriptKind::MaxCycleFunctions && k.execNames[i]; ++i)
            c->exec[i] = engine->getFunctionRef(k.execNames[i]);
        c->initRef = engine->getFunctionRef(k.initName);
    }
    const bool encoder = c->kind == DevKindEncoder;
    if (ok && c->initRef) {
        engine->pushFunction(c->initRef);
        // An encoder's init returns one value.
        ok = engine->callFunction(0, encoder ? 1 : 0);
        if (ok && encoder) {
            // That value's low 8 bits become the encoder's type, and the flag makes the next
            // exchange() send the types frame.
            static_cast<DevEncoderChannel *>(c)->type = quint8(engine->getInteger() & 0xFF);
            m_encoderTypesChanged = true;
        }
        if (ok)
            engine->endCall();
    }
    if (!ok) {
        const QString error = engine->getError();
        dropEngine(*c);
        // A load or init error is reported through reports(), not only while a view is attached.
        if (reports())
            emit signalScriptResult(false, error);
        return;
    }
    // Starting the timer makes the first due() wait the full delay. Encoders never use due().
    if (!encoder && engine->getParameters().delay > 0)
        c->timer.start();
    engine->caption = QString::fromLatin1(k.caption);
    if (m_viewAttached) {
        emit signalScriptResult(true, ValidScriptText);
        emitTag(*c, QString::fromUtf8(engine->getParameters().tag));
        // Debug output is connected only while a view is attached; loadChannel() cuts it again
        // before the next load.
        connect(engine, &LuaEngine::signalScriptDebug, this, &DevEval::slotScriptDebug);
    }
}

void DevChannelEval::loadScript(qint32 kind, quint8 bankOrIndex, quint8 port, const QString &script)
{
    // A position with no channel is ignored.
    DevChannel *c = channel(kind, bankOrIndex, port);
    if (!c)
        return;
    // The text is kept as given, whether or not it runs, and saved as such.
    const QString key = keyOf(*c);
    setScriptText(key, script);
    // Marked as set by the user, so saveScripts() keeps this text and loadScripts() never treats
    // its key as missing.
    m_edited.insert(key);
    loadChannel(c, script);
}

QString DevChannelEval::getScript(qint32 kind, quint8 bankOrIndex, quint8 port) const
{
    const DevChannel *c = channel(kind, bankOrIndex, port);
    return c && c->engine ? c->engine->getScript() : QString();
}

void DevChannelEval::loadScripts()
{
    // If the config does not load, every engine stays as it was.
    if (!loadConfig())
        return;
    loadEventScript(scriptText(EventScriptKey));
    const QStringList stored = store.keys();
    const QSet<QString> present(stored.cbegin(), stored.cend());
    for (const Slot &slot : std::as_const(m_slots)) {
        for (DevChannel *c : slot.channels) {
            const QString key = keyOf(*c);
            // A key counts as missing only when the file lacks it and the user has not set it.
            loadChannel(c, scriptText(key), !present.contains(key) && !m_edited.contains(key));
        }
    }
}

void DevChannelEval::saveScripts()
{
    // Every control of the model gets its key; a key the file holds keeps its
    // text unless the user gave the control another one.
    const QStringList stored = store.keys();
    const QSet<QString> present(stored.cbegin(), stored.cend());
    // The event script is written only when the file has no entry for it.
    if (!present.contains(EventScriptKey))
        setScriptText(EventScriptKey, getEventScript());
    for (const Slot &slot : std::as_const(m_slots)) {
        for (const DevChannel *c : slot.channels) {
            const QString key = keyOf(*c);
            // Controls the file lacks and the user has not set are saved with empty text, so after
            // saving every control has a key.
            if (!m_edited.contains(key) && !present.contains(key))
                setScriptText(key, QString());
        }
    }
    const bool saved = saveConfig();
    // Whether saved or not, nothing is reported unless reports() is true.
    if (!reports())
        return;
    if (saved)
        emit signalScriptResult(true, QStringLiteral("File saved: \"%1\"").arg(store.fileName));
    else
        emit signalScriptResult(false, QStringLiteral("#ERROR# when save file: \"%1\"").arg(store.fileName));
}

bool DevChannelEval::exportScripts(const QString &folder, const QString &filePath, int *count)
{
    LuaEngine engine;
    // store.fileName is set to filePath here, and it stays set for later loads and saves.
    store.fileName = filePath;
    if (!store.load())
        return false;
    struct Visit
    {
        QString key;
        QString title;
    };
    QList<Visit> keys;
    // The event script comes first, then each kind's exportKeys keys, with 8 ports each for banked
    // kinds.
    keys.append({EventScriptKey, QString::fromLatin1(m_model.eventCaption)});
    for (int i = 0; i < m_model.kindCount; ++i) {
        const Kind &k = m_model.kinds[i];
        for (int n = 0; n < k.exportKeys; ++n)
            for (int p = 0; p < (k.script->banked ? 8 : 1); ++p)
                keys.append({k.script->key(quint8(n), quint8(p)), QString::fromLatin1(k.script->caption)});
    }
    const QDir dir(folder);
    for (const Visit &visit : std::as_const(keys)) {
        const QString text = store.getValue(visit.key);
        // Empty texts and scripts that do not load are skipped.
        if (text.isEmpty())
            continue;
        engine.setScript(text);
        if (!engine.load())
            continue;
        engine.caption = visit.title;
        // Never over another file: a name already taken gets " (2)", " (3)", ...
        const QString base = QStringLiteral("%1 - %2").arg(visit.title, engine.displayName);
        QString path = dir.filePath(base + QStringLiteral(".lua"));
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = dir.filePath(QStringLiteral("%1 (%2).lua").arg(base).arg(n));
        // `count` is added to and never reset, so the caller sets its starting value.
        if (store.exportValue(visit.key, path) && count)
            *count += 1;
        engine.close();
    }
    return true;
}
