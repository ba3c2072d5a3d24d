parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 10
}

local axis = MathAxis()
local var = VarNode("insert.variable.here")

-- Initializations
function hall_rotary_init()
  axis:setInverter(0)
  axis:append(    0, -1.0)
  axis:append( 8192,  0.0)
  axis:append(16384,  1.0)
end

-- Process analog input
function hall_rotary_exec(status, value)
  local send = axis:calc(value)
  var:setValue(send)
  return send
end