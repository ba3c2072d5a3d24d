#pragma once

#include "emulators/boards/BoardModel.h"

#include <QByteArray>
#include <QList>

// The avionics bezels Pelcor (6), Dravel (7) and Sornet (8): a settable input
// report, knob steps that pile up until reports carry them, and the written
// output frames recorded.
class BezelModel : public BoardModel
{
public:
    struct Layout
    {
        quint16 model;
        const char *name;
        quint8 reportCommand;
        int reportSize;
        quint8 frameCommand;   // 0: none
        int frameSize;
        QList<int> knobBytes;  // report bytes that carry signed steps
    };
    static const Layout *layoutFor(quint16 model);

    explicit BezelModel(const Layout &layout);

    QString name() const override;
    bool commandDirection(quint8 command, bool *isWrite) const override;
    bool read(quint8 command, int length, QByteArray *payload) override;
    bool write(quint8 command, const QByteArray &payload) override;
    bool carriesSteps(quint8 command) const override;
    bool control(const QStringList &args, QStringList *out, QString *error) override;
    QStringList controlHelp() const override;

    // The board's inputs (thread-safe).
    void setReport(const QByteArray &report);
    void setByte(int byte, quint8 value);
    void setKey(int byte, int bit, bool down);
    // Steps go out over the next reports, at most a signed byte each.
    void addSteps(int byte, int steps);
    QByteArray report() const;
    int reportsRead() const;

    // What the service wrote (thread-safe).
    QByteArray frame() const;
    int frameWrites() const;

private:
    bool isKnob(int byte) const;
    QString frameText() const;

    const Layout &m_layout;
    QByteArray m_report;
    QList<int> m_steps;    // pending steps by report byte
    QByteArray m_frame;
    int m_frameWrites = 0;
    int m_reads = 0;
};
