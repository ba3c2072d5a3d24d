parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 250
}

local var = VarNode("insert.variable.here")

-- Initializations
function output_init()

end

-- Check conditions to set state
function output_exec()
  return ( var:getValue() == 1 )
end