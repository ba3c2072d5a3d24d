# The board models, one line each: the folder of the model's sources. All else
# follows from this list:
# - the folder's CMakeLists.txt builds the model's library with ve_add_board_model
#   (service/boards/CMakeLists.txt), naming the function that registers the model
#   with the device framework (model-table row, driver, script export);
# - registerBoardModels() (service/boards/BoardModels.h) calls those functions in
#   this order, which is also the order in which the script export tries them;
# - the model's tests are in tests/service/boards/<last part of the folder>.
# Configuring fails when a listed folder is missing. Models whose folder is under
# tests/ are the framework's test models: they join the test programs, never
# the service.
set(VE_BOARD_MODELS
  service/boards/ondrel
  service/boards/norva
  service/boards/avionics
  service/boards/radio_gauges/torvane
  tests/boards/probe
  tests/boards/probepanel
  service/boards/radio_gauges
)
