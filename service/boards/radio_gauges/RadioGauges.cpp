/*
 * Registers both gauge models of this folder in turn, Quelt first, then Brimmet.
 */
#include "service/boards/radio_gauges/RadioGauges.h"

#include "service/boards/radio_gauges/Brimmet.h"
#include "service/boards/radio_gauges/Quelt.h"

void registerRadioGaugeModels()
{
    DevQuelt_v1_00::Driver::registerModel();
    DevBrimmet_v1_00::Driver::registerModel();
}
