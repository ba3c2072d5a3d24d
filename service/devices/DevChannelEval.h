#pragma once

#include "service/devices/DevChannel.h"
#include "service/devices/DevEval.h"
#include "service/devices/DevScriptKind.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <initializer_list>

class DevMultiComm;
struct lua_State;

// The evaluator base of the scripted boards (Ondrel, Norva, Quelt, Brimmet):
// one channel per control, each with its own Lua script, kept in a registry by
// kind. A model describes itself by a table of kinds (DevChannelKind), in the
// order of its lists and of its cycle; this base does the rest:
// - the channel registry (setCount builds a kind's channels; channel() finds one);
// - the script life: load with its init, the run condition and the delay rule
//   (runs, due), a failed call dropping the engine (call), the device-file keys,
//   loadScripts, saveScripts, exportScripts, refreshAll;
// - the passes the four shared kinds have on every board (decodeAnalog,
//   decodeInputs, decodeEncoders and fillEncoderTypes, evalOutputs), which a
//   row names as its decode or encode function, and the cycle exchange
//   (exchange) that reads and writes each kind's frame in table order;
// - the view: while a window is attached, values go out as signalViewValue
//   (and signalDataReadWrite for the channel open in the editor), tags as
//   signalViewText. A window gets them through its board handle
//   (DevBoardHandle), which coalesces them per channel.
//
// A model's Eval derives from this class, passes its table to the constructor,
// writes the decode and encode functions of its own kinds with the helpers
// below, and registers its script globals in registerGlobals(). Everything
// here runs on the board's thread; windows reach it through jobs.
class DevChannelEval : public DevEval
{
    Q_OBJECT

public:
    using Decode = void (*)(DevChannelEval &eval, qint32 kind, const quint8 *frame);
    using Encode = bool (*)(DevChannelEval &eval, qint32 kind, quint8 *frame);

    // One kind of channel of a model.
    struct Kind
    {
        const DevScriptKind *script;                   // key, names, caption, template
        int capacity;                                  // channels (banks of eight) the frames hold
        int exportKeys;                                // numbers (banks) the export tries
        DevChannel *(*make)(quint16 index, quint8 bank, quint8 port);
        DevViewValue (*view)(const DevChannel &c);  // what a window shows of a channel
        // The kind's exchange in the cycle: a read that `decode` takes, or a
        // write of the frame when `encode` says so. Command 0: none.
        quint8 command;
        quint16 frameSize;
        quint16 step;                                  // the step number of a failed exchange
        Decode decode;
        Encode encode;
        // A written frame whose byte 0 says "send": cleared after a good write.
        bool sendFlag;
        // Encoders: the types frame, written before the read when a type changed.
        quint8 typesCommand;
        quint16 typesSize;
        quint16 typesStep;
    };

    struct Model
    {
        const Kind *kinds;
        int kindCount;
        const char *eventCaption;   // export title of the device-events script
        // Load failures and save results are reported with no window bound too
        // (else only while one is).
        bool reportUnbound = false;
        // A control whose key the device file lacks loads as an empty script
        // and fails with the engine's empty-script error; an empty text the
        // file holds is no script either way.
        bool missingKeyFails = false;
    };

    DevChannelEval(const Model &model, QObject *parent = nullptr);
    ~DevChannelEval() override;

    const Model &model() const { return m_model; }
    const Kind *kindOf(qint32 kind) const;

    // Registry.
    // Builds `count` channels (banks of eight for banked kinds) of a kind afresh.
    void setCount(qint32 kind, int count);
    int count(qint32 kind) const;
    void clearChannels();
    const QList<DevChannel *> &channels(qint32 kind) const;
    template <typename C> DevChannelList<C> channelsAs(qint32 kind) const { return DevChannelList<C>(channels(kind)); }
    // bankOrIndex is the bank of banked kinds, else the channel's index.
    DevChannel *channel(qint32 kind, quint8 bankOrIndex, quint8 port) const;
    QString keyOf(const DevChannel &c) const;

    // Scripts.
    void loadScripts() override;
    bool exportScripts(const QString &folder, const QString &filePath, int *count) override;
    void saveScripts();
    void loadScript(qint32 kind, quint8 bankOrIndex, quint8 port, const QString &script);
    QString getScript(qint32 kind, quint8 bankOrIndex, quint8 port) const;

    // Cycle: every kind present, in table order; false at the first failed
    // exchange (`check` is the driver's step check, given the result and step).
    bool exchange(DevMultiComm *comm, const std::function<bool(bool ok, int step)> &check);
    void decode(qint32 kind, const quint8 *frame);
    bool encode(qint32 kind, quint8 *frame);
    // The frame a kind's exchange keeps from cycle to cycle.
    QByteArray &frame(qint32 kind);

    // The shared passes.
    static void decodeAnalog(DevChannelEval &eval, qint32 kind, const quint8 *frame);
    static void decodeInputs(DevChannelEval &eval, qint32 kind, const quint8 *frame);
    static void decodeEncoders(DevChannelEval &eval, qint32 kind, const quint8 *frame);
    static void fillEncoderTypes(DevChannelEval &eval, qint32 kind, quint8 *frame);
    // Bank b of the outputs is byte `firstBank` + b; byte 0 is the send flag.
    static bool evalOutputs(DevChannelEval &eval, qint32 kind, quint8 *frame, int firstBank);
    template <int FirstBank> static bool encodeOutputs(DevChannelEval &eval, qint32 kind, quint8 *frame)
    {
        return evalOutputs(eval, kind, frame, FirstBank);
    }
    // A table row's record factory and the views of the shared kinds.
    template <typename C> static DevChannel *make(quint16 index, quint8 bank, quint8 port)
    {
        return new C(index, bank, port);
    }
    // What a window shows of the shared kinds: analog (read, write), input
    // (state, write), encoder (sum of steps, sum of results), output (0, state).
    static DevViewValue viewAnalog(const DevChannel &c);
    static DevViewValue viewInput(const DevChannel &c);
    static DevViewValue viewEncoder(const DevChannel &c);
    static DevViewValue viewOutput(const DevChannel &c);

    // View (set by the window through its board handle).
    void setViewAttached(bool attached);
    bool viewAttached() const { return m_viewAttached; }
    // Re-emit every value of the kind on its next pass.
    void setRefresh(qint32 kind, bool on);
    bool refresh(qint32 kind) const;
    void setRefreshAll(bool on);
    void setManualOutputs(bool on) { m_manualOutputs = on; }
    bool manualOutputs() const { return m_manualOutputs; }
    // The channel open in the script editor; kind 0 when none.
    void setEdited(qint32 kind, quint8 bank, quint8 port);
    bool encoderTypesChanged() const { return m_encoderTypesChanged; }
    void refreshAll();
    void emitValue(const DevChannel &c, bool valid = true);

    // The frame-room rule: a count above the kind's capacity is cut to it.
    int clampToCapacity(qint32 kind, int count) const;

    // For the passes of a model's own kinds.
    // The run condition: an engine whose parameters say enabled.
    static bool runs(const DevChannel &c);
    // The delay rule: due when the delay is 0 or below, or has passed; restarts the timer.
    static bool due(DevChannel &c);
    // Calls `ref` with integer arguments; on failure the channel loses its engine
    // and, with a window attached, the error is reported.
    bool call(DevChannel &c, int ref, int nresults, std::initializer_list<qint64> args = {});
    // Ends a pass: with a window attached, the kind's refresh is done.
    void passDone(qint32 kind);
    // The evaluator `this` names in a script (light userdata only, so a script
    // cannot forge it).
    static DevChannelEval *evalOf(lua_State *L);

protected:
    // Called after the main chunk of a channel's script ran: the model's globals.
    virtual void registerGlobals(LuaEngine &engine) { Q_UNUSED(engine) }
    // getAnalog(n) and getInput(bank, port), 1-based, the low 8 bits of each
    // argument: the reading or level of the last pass, 0 outside the lists.
    void registerChannelGetters(LuaEngine &engine);

private:
    struct Slot
    {
        QList<DevChannel *> channels;
        int count = 0;
        QByteArray frame;
    };

    Slot *slotOf(qint32 kind);
    const Slot *slotOf(qint32 kind) const;
    bool isEdited(const DevChannel &c) const;
    void emitTag(const DevChannel &c, const QString &tag);
    void dropEngine(DevChannel &c);
    // missing: the device file has no key for the channel.
    void loadChannel(DevChannel *c, const QString &script, bool missing = false);
    bool reports() const { return m_viewAttached || m_model.reportUnbound; }
    static int luaGetAnalog(lua_State *L);
    static int luaGetInput(lua_State *L);

    Model m_model;
    QList<Slot> m_slots;          // one per row of the table
    QByteArray m_typesFrame;
    bool m_viewAttached = false;
    quint32 m_refresh = 0;        // bit per kind
    bool m_manualOutputs = false;
    bool m_encoderTypesChanged = false;
    qint32 m_editKind = 0;
    quint8 m_editBank = 0;
    quint8 m_editPort = 0;
    // Keys whose text the user set in this session (kept apart from engines).
    QSet<QString> m_edited;
};
