parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 100
}

local axis = MathAxis()
local var = VarNode("insert.variable.here")

-- Initializations
function servo_motor_init()
  axis:setInverter(0)
  axis:append( -1.0, -32767)
  axis:append(  0.0,      0)
  axis:append(  1.0,  32768)
end

-- Process Servo Motor
function servo_motor_exec()

  -- Setup

  local mode     = 0 -- 0=Normal, 1=Smooth
  local position = 0 -- [-32767 .. 0 .. 32768] when [-90.0 .. 0.0 .. 90.0] degrees
  local step     = 10

  -- Todo

  position = axis:calc(0)

  return mode, position, step
end