#pragma once

#include "service/boards/avionics/BezelEval.h"
#include "service/boards/avionics/DravelTables.h"

namespace DevDravel_v1_00 {

// The window's numbers of the bezel's keys and knobs, and of its debugger's actions.
enum EventPush : int {};
enum EventEncoder : int {};
enum DebuggerAction : int {};

// The Dravel bezel's evaluator: its fixed variables and its input report.
class Eval : public BezelUnitEval
{
    Q_OBJECT

public:
    explicit Eval(QObject *parent = nullptr);

signals:
    void event_push(DevDravel_v1_00::EventPush event, bool value);
    void event_encoder(DevDravel_v1_00::EventEncoder event, signed char value);

protected:
    void keyEvent(int event, int level) override { emit event_push(EventPush(event), level != 0); }
    void knobEvent(int event, int steps) override { emit event_encoder(EventEncoder(event), static_cast<signed char>(steps)); }
};

} // namespace DevDravel_v1_00

Q_DECLARE_METATYPE(DevDravel_v1_00::EventPush)
Q_DECLARE_METATYPE(DevDravel_v1_00::EventEncoder)
Q_DECLARE_METATYPE(DevDravel_v1_00::DebuggerAction)
