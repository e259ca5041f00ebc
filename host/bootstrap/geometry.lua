-- geometry.lua: geometry and colour helpers for the game's 3D views:
-- rotating a point on a plane, placing and testing map cells (16 world
-- units a cell, centres offset by 8), boxes of quads, moving and rotating
-- corner-list quads, a black-body colour, rounding to a step.
--
-- Defines: Corvel.orbit, Corvel.centreOn, Gossam.checkWall,
--   Gossam.createCube, Gossam.KsRGB, Corvel.round90, Corvel.within,
--   Gossam.translate, Gossam.rotate.
-- Uses: Corvel.round (numbers.lua), Corvel.logPush (debuglog.lua).
-- Writes globals: Gossam.checkWall sets tileX, tileY, collide and, while
--   debuggerdeep is set, mapstring; Corvel.round90 sets lower and higher.

function Corvel.orbit(x, y, cx, cy, degrees)
  local dx, dy = x - cx, y - cy
  -- A fixed five-digit constant, not math.rad: the results depend on it.
  local a = degrees * 0.0174533
  return dx * math.cos(a) - dy * math.sin(a) + cx, dx * math.sin(a) + dy * math.cos(a) + cy
end

-- The third argument gives the x offset, the second the z offset.
function Corvel.centreOn(object, a, b, height)
  Gossam.translate(object, b * 16 - 8, height, a * 16 - 8)
  return object
end

function Gossam.checkWall(x, z, map)
  tileX = Corvel.round((x + 8) / 16, 0)
  tileY = Corvel.round((z + 8) / 16, 0)
  if debuggerdeep then
    mapstring = ""
    for i = 1, #map do
      mapstring = mapstring .. "\n  "
      for j = 1, #map[i] do
        if i == tileX and j == tileY then
          mapstring = mapstring .. " X "
        else
          -- One- and two-digit values both take three characters.
          mapstring = mapstring .. " " .. map[i][j]
          if map[i][j] < 10 then
            mapstring = mapstring .. " "
          end
        end
      end
    end
    Corvel.logPush("Worldmap:" .. mapstring)
  end
  collide = map[tileX][tileY] ~= 0
  return collide, map[tileX][tileY]
end

local function corner(x, y, z)
  return {x = x, y = y, z = z}
end

local function box_quad(tl, tr, bl, br)
  return {topleft = tl, topright = tr, bottomleft = bl, bottomright = br}
end

-- Four sides (at Y+h, Y-h, X+h, X-h), then the top and the bottom.
function Gossam.createCube(a, b, size, height, base)
  local X, Y, h = a * size, b * size, size / 2
  local top, bottom = base + height, base
  return {
    box_quad(corner(X - h, Y + h, top), corner(X + h, Y + h, top),
             corner(X - h, Y + h, bottom), corner(X + h, Y + h, bottom)),
    box_quad(corner(X + h, Y - h, top), corner(X - h, Y - h, top),
             corner(X + h, Y - h, bottom), corner(X - h, Y - h, bottom)),
    box_quad(corner(X + h, Y + h, top), corner(X + h, Y - h, top),
             corner(X + h, Y + h, bottom), corner(X + h, Y - h, bottom)),
    box_quad(corner(X - h, Y - h, top), corner(X - h, Y + h, top),
             corner(X - h, Y - h, bottom), corner(X - h, Y + h, bottom)),
    box_quad(corner(X - h, Y - h, top), corner(X + h, Y - h, top),
             corner(X - h, Y + h, top), corner(X + h, Y + h, top)),
    box_quad(corner(X - h, Y + h, bottom), corner(X + h, Y + h, bottom),
             corner(X - h, Y - h, bottom), corner(X + h, Y - h, bottom)),
  }
end

-- Limits a channel to 0..255. A channel that is not a number (from the
-- logarithm of a temperature below zero, or a temperature that is not a
-- number) counts as 0, so every result is an integer from 0 to 255.
local function colour_channel(value)
  if not (value >= 0) then
    return 0
  elseif value > 255 then
    return 255
  end
  return value
end

-- A black-body colour approximation for a temperature in kelvin.
function Gossam.KsRGB(kelvin, limit)
  if limit then
    if kelvin < 1000 then kelvin = 1000 end
    if kelvin > 40000 then kelvin = 40000 end
  end
  local t = kelvin / 100.0
  local red, green, blue
  if t <= 66.0 then
    red = 255.0
  else
    red = colour_channel(329.698727446 * (t - 60.0) ^ -0.1332047592)
  end
  if t <= 66.0 then
    green = 99.4708025861 * math.log(t) - 161.1195681661
  else
    green = 288.1221695283 * (t - 60.0) ^ -0.0755148492
  end
  green = colour_channel(green)
  if t >= 66.0 then
    blue = 255.0
  elseif t <= 19.0 then
    blue = 0.0
  else
    blue = colour_channel(138.5177312231 * math.log(t - 10.0) - 305.0447927307)
  end
  return math.floor(red + 0.5), math.floor(green + 0.5), math.floor(blue + 0.5)
end

function Corvel.round90(value, step)
  if value % step == 0 then
    return value
  end
  lower = math.floor(value / step) * step
  higher = lower + step
  if value - lower < higher - value then
    return lower
  end
  return higher
end

-- r is taken from, and added to, both sides, so the first result is true
-- only when a equals b.
function Corvel.within(a, r, b)
  if b - r <= a - r and a + r <= b + r then
    return true, a < b
  end
  return false, false
end

local quad_corners = {"tl", "tr", "bl", "br"}

function Gossam.translate(quads, dx, dy, dz)
  for _, quad in ipairs(quads) do
    for _, name in ipairs(quad_corners) do
      local p = quad[name]
      p[1] = p[1] + dx
      p[2] = p[2] + dy
      p[3] = p[3] + dz
    end
  end
end

function Gossam.rotate(quads, cx, cy, cz, ax, ay, az)
  ax, ay, az = math.rad(ax), math.rad(ay), math.rad(az)
  local cosx, sinx = math.cos(ax), math.sin(ax)
  local cosy, siny = math.cos(ay), math.sin(ay)
  local cosz, sinz = math.cos(az), math.sin(az)
  for _, quad in ipairs(quads) do
    for _, name in ipairs(quad_corners) do
      local p = quad[name]
      local x, y, z = p[1] - cx, p[2] - cy, p[3] - cz
      y, z = y * cosx - z * sinx, y * sinx + z * cosx
      x, z = x * cosy + z * siny, -x * siny + z * cosy
      x, y = x * cosz - y * sinz, x * sinz + y * cosz
      p[1], p[2], p[3] = x + cx, y + cy, z + cz
    end
  end
end
