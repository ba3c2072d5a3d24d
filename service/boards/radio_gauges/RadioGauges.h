#pragma once

// Registers the models of this folder with the device framework.
void registerRadioGaugeModels();
