/*
 * Sets up the Sornet bezel's configuration window and passes its base class the info labels, image
 * and tab widgets, plus the push and encoder markers in event order.
 */
#include "service/boards/avionics/SornetDevConfig.h"

#include "ui_SornetDevConfig.h"

namespace DevSornet_v1_00 {

// ui is owned here and deleted in the destructor.
DevConfig::DevConfig(QWidget *parent) : BezelUnitWindow(parent), ui(new Ui_DevSornet_v1_00_DevConfig)
{
    ui->setupUi(this);
    // A marker's position in its list is its event number. For example, "push_u1_dto" is push 2,
    // which matches u1.direct_to.push, and "enc_in_u1_fms" is encoder 1.
    QWidget *frame = ui->frame_fd;
    // By the evaluator's event numbers: EventPush 0-7, EventEncoder 0-5.
    setForm({ui->lbDeviceUUID, ui->lbDeviceDate, ui->lbDeviceSerial, ui->image_fd,
             {ui->widgetEthLocal, ui->widgetEthRemote, ui->widgetTagUser, ui->tabWidget, ui->luaEvent}},
            {markersOf(frame, {"push_u1_vol", "push_u1_home", "push_u1_dto", "push_u1_fms", "push_u2_vol",
                               "push_u2_home", "push_u2_dto", "push_u2_fms"}),
             markersOf(frame, {"enc_simple_u1_vol", "enc_in_u1_fms", "enc_out_u1_fms", "enc_simple_u2_vol",
                               "enc_in_u2_fms", "enc_out_u2_fms"}),
             QStringLiteral("0")});
}

DevConfig::~DevConfig()
{
    delete ui;
}

} // namespace DevSornet_v1_00
