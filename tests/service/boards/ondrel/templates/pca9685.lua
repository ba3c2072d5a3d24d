parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 100
}

local axis = MathAxis()
local var  = VarNode("insert.variable.here")

-- Initializations
function pca9685_init()
  axis:setInverter(0)
  axis:append(  0.0, 135)
  axis:append(  1.0, 655)
end

-- Process
function pca9685_exec()
  local send = axis:calc(0.5)
  return send
end