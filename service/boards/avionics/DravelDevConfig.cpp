/*
 * Builds the Dravel bezel window from its generated form. It hands the base class the identity
 * labels, the picture, the page widgets and two marker lists found in frame_fd. Each list's order
 * is the board's event order, and the reset text is empty.
 */
#include "service/boards/avionics/DravelDevConfig.h"

#include "ui_DravelDevConfig.h"

namespace DevDravel_v1_00 {

DevConfig::DevConfig(QWidget *parent) : BezelUnitWindow(parent), ui(new Ui_DevDravel_v1_00_DevConfig)
{
    ui->setupUi(this);
    // Markers are looked up only as direct children of this frame.
    QWidget *frame = ui->frame_fd;
    // By the evaluator's event numbers: EventPush 0-17, EventEncoder 0-5.
    setForm({ui->lbDeviceUUID, ui->lbDeviceDate, ui->lbDeviceSerial, ui->image_fd,
             {ui->widgetEthLocal, ui->widgetEthRemote, ui->widgetTagUser, ui->tabWidget, ui->luaEvent}},
            {markersOf(frame, {"push_sl01", "push_simple_com", "push_sl02", "push_simple_vol", "push_comvloc",
                               "push_sb01", "push_sb02", "push_sb03", "push_sb04", "push_sb05", "push_sb06",
                               "push_sr01", "push_sr02", "push_sr03", "push_sr04", "push_sr05", "push_sr06",
                               "push_gps"}),
             markersOf(frame, {"enc_simple_com", "enc_simple_vol", "enc_in_comvloc", "enc_out_comvloc", "enc_in_gps",
                               "enc_out_gps"}),
             QString()});
}

DevConfig::~DevConfig()
{
    // The form struct is created with new in the constructor and owned by this window.
    delete ui;
}

} // namespace DevDravel_v1_00
