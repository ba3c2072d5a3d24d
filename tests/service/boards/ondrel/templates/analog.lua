parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 100
}

local axis = MathAxis()
local var = VarNode("insert.variable.here")

-- Initializations
function analog_init()
  axis:setInverter(0)
  axis:append(   0, -1.0)
  axis:append( 512,  0.0)
  axis:append(1024,  1.0)
end

-- Process analog input
function analog_exec(value)
  local send = axis:calc(value)
  var:setValue(send)
  return send
end