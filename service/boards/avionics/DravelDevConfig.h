#pragma once

#include "service/boards/avionics/BezelUnitWindow.h"
#include "service/boards/avionics/DravelEval.h"

class Ui_DevDravel_v1_00_DevConfig;

namespace DevDravel_v1_00 {

// The window's numbers of the bezel's keys (0-17) and knobs (0-5), as its
// evaluator reports them.
enum EventPush : int {};
enum EventEncoder : int {};

// The configuration window of one Dravel bezel: its settings and device-events
// pages, and on "2. Edit" its picture with a live marker over each of its 18
// keys and 6 knobs. Reset empties the markers.
class DevConfig : public BezelUnitWindow
{
    Q_OBJECT

public:
    explicit DevConfig(QWidget *parent = nullptr);
    ~DevConfig() override;

    // Opens the board's window on the given page, or raises the open one.
    static void open(DevBoardHandle *handle, quint8 action) { openBoardWindow<DevConfig>(handle, action); }

    Ui_DevDravel_v1_00_DevConfig *form() const { return ui; }

public slots:
    void event_push(DevDravel_v1_00::EventPush event, bool value) { showPush(event, value); }
    void event_encoder(DevDravel_v1_00::EventEncoder event, signed char value) { showEncoder(event, value); }

private:
    Ui_DevDravel_v1_00_DevConfig *ui;
};

} // namespace DevDravel_v1_00
