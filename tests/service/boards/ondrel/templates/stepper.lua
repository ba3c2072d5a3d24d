parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 100
}

local var = VarNode("insert.variable.here")

local mode           = 0 -- 0=Half, 1=Full, 2=Complete
local continuous     = 0 -- 0=Off, 1=On
local active_on_stop = 0 -- 0=Off, 1=On
local emergency_stop = 0 -- 0=Off, 1=On
local delay_ms       = 1 -- In Milliseconds
local count          = 0 -- -1, 0, 1 when continuous is On
                         -- -32767 .. 32768 step to incrementation when continuos is Off
-- Initializations
function stepper_motor_init()

end

-- Process Stepper Motor
function stepper_motor_exec()

  continuous = 1
  count = 0

  return mode, continuous, active_on_stop, emergency_stop, delay_ms, count
end