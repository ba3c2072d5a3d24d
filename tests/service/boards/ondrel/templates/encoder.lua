parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 0
}

local encoder = MathEncoder()
local var = VarNode("insert.variable.here")

-- Initializations
function encoder_init()
  encoder:setInverter(1)
  encoder:setRevDelay(0)
  encoder:setRevSpeed(0)
  return 0 -- 0=blue, 1=alps, 2=cts288
end

-- Process encoder input
function encoder_exec(value)
  local send = encoder:calc(value)
  var:setValue(send)
  return send
end