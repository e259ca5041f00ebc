-- scene.lua: the scene both frame games render: a walled 8 by 8 grid with
-- patterned, translucent and reflective textures on walls, ceilings and
-- grounds, raised and lowered cells, textured quads (one with a missing
-- texture), two coloured lights and fog; and render_views, which renders it
-- from four places.
local G = Gossam

local function layer(n, cell)
  local t = {}
  for i = 1, n do
    t[i] = {}
    for j = 1, n do t[i][j] = cell(i - 1, j - 1) end
  end
  return t
end

local checker = pattern(8, 8, function(x, y)
  return (x * 60 + y * 20) % 256, (y * 70) % 256, ((x + y) % 2) * 200 + 30, 255
end)
local glass = pattern(2, 2, function(x, y)
  local alpha = {0, 90, 160, 255}
  return 200, 40 + 100 * x, 90 + 60 * y, alpha[y * 2 + x + 1]
end)
local shiny = pattern(4, 4, function(x, y) return 90 + 30 * x, 200, 60 * y, 255 end)
G.insertReflection(shiny, pattern(2, 2, function(x, y)
  if x + y == 0 then return 0, 0, 0, 255 end
  return 255, 128 * x, 200, 255
end))
local bricks = pattern(16, 16, function(x, y)
  local mortar = y % 4 == 0 or (x + (y // 4) * 8) % 16 == 0
  return mortar and 180 or 150 + x * 3, mortar and 170 or 60 + y, mortar and 160 or 40, 255
end)

local n = 8
local function border(i, j) return i == 0 or j == 0 or i == n - 1 or j == n - 1 end
local walls = layer(n, function(i, j)
  if border(i, j) then return (i + j) % 3 == 0 and 3 or ((i * j) % 2 == 0 and 1 or 4) end
  if (i == 3 and j == 2) or (i == 5 and j == 5) then return 2 end
  return 0
end)
local grounds = layer(n, function(i, j) return (i == 2 and j == 3) and 3 or ((i + j) % 2 == 0 and 1 or 4) end)
local ceilings = layer(n, function(i, j) return (i == 4 and j == 1) and 0 or 1 end)
local raised = layer(n, function(i, j) return (i == 1 and j == 3) and 5 or ((i == 6 and j == 2) and 3 or 0) end)
local lowered = layer(n, function(i, j)
  if i == 2 and j == 4 then return -5 elseif i == 4 and j == 3 then return 4 end
  return 0
end)
local function quad(tl, tr, br, bl, texture) return {tl = tl, tr = tr, br = br, bl = bl, texture = texture} end
G.setMap(walls, grounds, ceilings, raised, lowered, {nil, checker, glass, shiny, bricks}, {
  quad({44, 14, 50}, {54, 14, 58}, {54, 2, 58}, {44, 2, 50}, 2),
  quad({30, 12, 70}, {40, 10, 72}, {42, 1, 66}, {31, 3, 64}, 1),
  quad({60, 9, 30}, {70, 9, 30}, {70, 9, 40}, {60, 9, 40}, 7),
  quad({80, 15, 90}, {96, 15, 84}, {96, 1, 84}, {80, 1, 90}, 4),
})
G.spawnLight(50, 50, 10, 255, 220, 180, 60)
G.spawnLight(30, 70, 4, 90, 255, 120, 40)
G.fog(30, 40, 50)
G.setRenderDistance(200)

-- The camera places the frames are rendered from: position, turn, tilt.
local views = {
  {26, 30, 0.7, 0.15},
  {100, 24, 2.6, -0.1},
  {60, 100, -1.9, 0},
  {88, 88, 3.9, 0.3},
}

-- Renders the scene from every view into a new w by h image with render
-- (Gossam.raycast or Gossam.projection), saved as <name>-view<k>.
function render_views(name, w, h, render)
  for k, view in ipairs(views) do
    G.setPlayerPosition(view[1], view[2])
    G.setPlayerRotation(view[3])
    G.setTilt(view[4])
    local img = G.createImage(w, h, 0, 0, 0, 0)
    render(img)
    save(string.format('%s-view%d', name, k), img)
    G.killImage(img)
  end
end
