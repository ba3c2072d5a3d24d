#pragma once

#include "emulators/boards/BoardModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The Torvane radio panel (model 1, v4.0): a 26-byte input report of switches,
// keys and knob steps, and the two written frames (displays and lamps), which it
// reads back as a person would read the panel: the characters of each
// seven-segment display and the lamps that are lit.
class TorvaneModel : public BoardModel
{
public:
    struct Display
    {
        QString name;
        QString text;       // the characters shown, up to the field's end or its first NUL
        bool dark = true;   // the field starts with NUL: nothing is shown
    };

    TorvaneModel();

    QString name() const override;
    bool commandDirection(quint8 command, bool *isWrite) const override;
    bool read(quint8 command, int length, QByteArray *payload) override;
    bool write(quint8 command, const QByteArray &payload) override;
    bool control(const QStringList &args, QStringList *out, QString *error) override;
    QStringList controlHelp() const override;

    // Inputs (thread-safe). A switch or key by its name on the panel
    // (sel_pwr_com1, push_ap_alt, sw_xpdr ...); false for an unknown name.
    bool setControl(const QString &control, int value);
    // Knob steps pile up until the next report; more than a signed byte holds
    // goes out over the following reports.
    bool turnKnob(const QString &knob, int steps);
    int pendingSteps(const QString &knob) const;
    // The switch and key bytes of the report (knob bytes are the steps).
    void setLevels(const QByteArray &report);
    QByteArray levels() const;

    // What the service wrote (thread-safe).
    QByteArray frame(quint8 command) const;
    int frameWrites(quint8 command) const;
    QList<Display> displays() const;
    Display display(const QString &name) const;
    QStringList litLamps() const;

    static QStringList controlNames();
    static QStringList knobNames();

private:
    QByteArray m_levels;
    QList<int> m_steps;
    QByteArray m_displays;
    QByteArray m_panel;
    int m_displayWrites = 0;
    int m_panelWrites = 0;
};
