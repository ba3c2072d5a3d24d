parameters = {
  aircraft = "change_me",
  tag = "change_me",
  enabled = true,
  delay = 100
}

local var = VarNode("insert.variable.here")

-- Initializations
function compass_init()

end

-- Process Compass
function compass_exec()

  local backlight = 1 -- 0=Off, 1=On
  local angle     = 0 -- [0 .. 3600] when [0.0 .. 360.0] degrees

  return backlight, angle
end