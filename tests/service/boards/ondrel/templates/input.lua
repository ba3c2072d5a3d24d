parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 100
}

local var = VarNode("insert.variable.here")

-- Initializations
function input_init()

end

-- Event emited when 0 to 1
function input_event_down()
  local value = 1
  var:setValue(value)
  return value
end

-- Event emited when 1 to 1
--function input_event_press()
--  local value = 1
--  var:setValue(value)
--  return value
--end

-- Event emited when 1 to 0
function input_event_up()
  local value = 0
  var:setValue(value)
  return value
end

-- Constantly sends when active == 1
--function input_event_on()
--  local value = 1
--  var:setValue(value)
--  return value
--end

-- Constantly sends when inactive == 0
--function input_event_off()
--  local value = 0
--  var:setValue(value)
--  return value
--end