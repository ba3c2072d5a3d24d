#pragma once

#include "emulators/boards/BoardModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// What the scripted I/O boards (Ondrel, Norva) share: readable analog, input
// and encoder frames, written frames recorded as the service sent them (the
// encoder types and the outputs among them), and the control verbs for them.
// A model gives its frame table and where its analog, input, encoder and
// output data sit, and serves its own commands beside.
class IoBoardModel : public BoardModel
{
public:
    struct FrameRow
    {
        quint8 command;
        bool write;
        int size;
    };

    struct Layout
    {
        const FrameRow *frames;
        int frameCount;
        quint8 analogCommand;     // u16 reading of channel n at 2n
        quint8 inputCommand;      // byte b is bank b, bit p port p
        quint8 encoderCommand;    // int8 steps of encoder n at n, since the last read
        quint8 typesCommand;      // byte 1 + n is the type of encoder n
        quint8 outputCommand;     // byte firstOutputBank + b is bank b
        int firstOutputBank;
    };

    explicit IoBoardModel(const Layout &layout);

    bool commandDirection(quint8 command, bool *isWrite) const override;
    bool read(quint8 command, int length, QByteArray *payload) override;
    bool write(quint8 command, const QByteArray &payload) override;
    bool carriesSteps(quint8 command) const override;
    bool control(const QStringList &args, QStringList *out, QString *error) override;
    QStringList controlHelp() const override;

    // Inputs of the board (thread-safe).
    void setAnalog(int channel, quint16 value);
    void setInput(int bank, int port, bool level);
    void setInputBank(int bank, quint8 levels);
    // Steps pile up until the next encoder read; more than a signed byte holds
    // goes out over the following reads.
    void addEncoderSteps(int encoder, int steps);
    int pendingEncoderSteps(int encoder) const;

    // What the service wrote (thread-safe).
    QByteArray frame(quint8 command) const;      // last accepted frame of a write command
    int frameWrites(quint8 command) const;
    bool output(int bank, int port) const;
    quint8 encoderType(int encoder) const;

protected:
    int frameSize(quint8 command, bool *isWrite = nullptr) const;
    // A model's own read commands (the lock is held).
    virtual bool readOwn(quint8 command, QByteArray *payload)
    {
        Q_UNUSED(command) Q_UNUSED(payload)
        return false;
    }
    // A model's own control verbs, after the shared ones.
    virtual bool controlOwn(const QStringList &args, QList<int> numbers, QStringList *out, QString *error)
    {
        Q_UNUSED(args) Q_UNUSED(numbers) Q_UNUSED(out) Q_UNUSED(error)
        return false;
    }
    // "VERB takes N numbers" unless the verb came with exactly that many.
    static bool need(const QStringList &args, const QList<int> &numbers, int count, QString *error);
    static quint16 u16(const QByteArray &bytes, int at);

private:
    int analogCount() const { return frameSize(m_layout.analogCommand) / 2; }
    int inputBanks() const { return frameSize(m_layout.inputCommand); }
    int encoderCount() const { return frameSize(m_layout.encoderCommand); }
    int outputBanks() const { return frameSize(m_layout.outputCommand) - m_layout.firstOutputBank; }

    Layout m_layout;
    QByteArray m_analog;
    QByteArray m_inputs;
    QList<int> m_encoderSteps;
    QHash<quint8, QByteArray> m_frames;
    QHash<quint8, int> m_frameWrites;
};
