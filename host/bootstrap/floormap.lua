-- floormap.lua: the floor-map generator the start-up leaves in the global
-- Floormap. A grid is a list of rows, grid[y][x], 0 an open cell and
-- anything else solid. genFloor stamps rooms from small templates, joins
-- them by L-shaped corridors and guarantees a path from start to end.
-- Every random number comes from math.random; which draws are made, and in
-- which order, decides the map, so a seeded run always gives the same maps.
--
-- Defines for startup.lua: new_floormap(), a chunk local that returns the
--   table stored in Floormap: roomshapes, checkPath, genFloor and
--   applyWallRules.
-- Uses nothing from the other files; genFloor reads Floormap.roomshapes.
-- Writes no globals.

local function shape_from_rows(rows)
  local shape = {}
  for y, row in ipairs(rows) do
    shape[y] = {}
    for x = 1, #row do
      shape[y][x] = string.byte(row, x) - 48
    end
  end
  return shape
end

local function default_room_shapes()
  local full7 = "0000000"
  return {
    shape_from_rows({"00000", "00000", "00000", "00000", "00000"}),
    shape_from_rows({"000", "000", "000"}),
    shape_from_rows({full7, full7, "0011100", "0010100", "0011100", full7, full7}),
    shape_from_rows({full7, full7, "0011100", "0011100", "0011100", full7, full7}),
    shape_from_rows({"0011100", "0011100", "0011100", full7, full7, full7, full7}),
    shape_from_rows({full7, full7, full7, full7, "0011100", "0011100", "0011100"}),
    shape_from_rows({full7, full7, "1110000", "1110000", "1110000", full7, full7}),
    shape_from_rows({full7, full7, "0000111", "0000111", "0000111", full7, full7}),
    shape_from_rows({"000", "000", "000", "000", "000", "000", "000"}),
  }
end

local function inside_grid(grid, x, y)
  local row = grid[y]
  return y >= 1 and y <= #grid and row ~= nil and x >= 1 and x <= #row
end

local function check_path(xs, ys, xe, ye, grid)
  if type(grid) ~= "table" or grid[ys] == nil or grid[ye] == nil then
    return false
  end
  if grid[ys][xs] ~= 0 or grid[ye][xe] ~= 0 then
    return false
  end
  local visited = {}
  for y = 1, #grid do
    visited[y] = {}
    for x = 1, #grid[y] do
      visited[y][x] = false
    end
  end
  -- The start cell is open, so it lies inside the grid or in a row the
  -- grid holds beyond its length; either way it is marked here.
  visited[ys] = visited[ys] or {}
  visited[ys][xs] = true
  local queue_x, queue_y = {xs}, {ys}
  local head = 1
  local steps = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}  -- up, right, down, left
  while head <= #queue_x do
    local x, y = queue_x[head], queue_y[head]
    head = head + 1
    if x == xe and y == ye then
      return true
    end
    for _, step in ipairs(steps) do
      local nx, ny = x + step[1], y + step[2]
      if inside_grid(grid, nx, ny) and not visited[ny][nx] and grid[ny][nx] == 0 then
        visited[ny][nx] = true
        queue_x[#queue_x + 1] = nx
        queue_y[#queue_y + 1] = ny
      end
    end
  end
  return false
end

-- Opens row y1 from x1 to x2, then column x2 from y1 to y2: the corridor a
-- walk from (x1, y1) to (x2, y2) takes, first along x, then along y. Only
-- the part inside the grid is visited, so ends far outside cost nothing.
local function carve(grid, x1, y1, x2, y2)
  local row = grid[y1]
  if y1 >= 1 and y1 <= #grid and row then
    for x = math.max(math.min(x1, x2), 1), math.min(math.max(x1, x2), #row) do
      row[x] = 0
    end
  end
  for y = math.max(math.min(y1, y2), 1), math.min(math.max(y1, y2), #grid) do
    if inside_grid(grid, x2, y) then
      grid[y][x2] = 0
    end
  end
end

-- A number argument, floored; nil for anything else, and for infinity and
-- not-a-number, which would make the loops below endless.
local function whole_or_nil(value)
  local n = tonumber(value)
  if n == nil or n ~= n or n == math.huge or n == -math.huge then
    return nil
  end
  return math.floor(n)
end

local function gen_floor(width, height, extraRooms, corridors, shapes, startX, startY, endX, endY, ensure)
  width = math.max(3, whole_or_nil(width) or 3)
  height = math.max(3, whole_or_nil(height) or 3)
  extraRooms = math.max(0, whole_or_nil(extraRooms) or 0)
  startX = whole_or_nil(startX) or 2
  startY = whole_or_nil(startY) or 2
  endX = whole_or_nil(endX) or width - 1
  endY = whole_or_nil(endY) or height - 1

  local grid = {}
  for y = 1, height do
    grid[y] = {}
    for x = 1, width do
      grid[y][x] = 1
    end
  end
  local rooms = {}

  local templates = Floormap.roomshapes
  if type(shapes) == "table" and #shapes >= 1 then
    templates = shapes
  end

  -- A border of solid cells always stays round the map.
  local function place(shape, x, y)
    local h, w = #shape, #shape[1]
    if x < 2 or y < 2 or x + w - 1 > width - 1 or y + h - 1 > height - 1 then
      return false
    end
    for ty = 1, h do
      for tx = 1, w do
        grid[y + ty - 1][x + tx - 1] = shape[ty][tx] == 0 and 0 or 1
      end
    end
    rooms[#rooms + 1] = {xs = x, ys = y, xe = x + w - 1, ye = y + h - 1}
    return true
  end

  local function try_shape(shape, cx, cy, tries)
    local h, w = #shape, #shape[1]
    if width - w < 2 or height - h < 2 then
      return false
    end
    for _ = 1, tries or 30 do
      local x, y
      if cx and cy then
        x = math.max(2, math.min(width - w, cx - math.floor(w / 2)))
        y = math.max(2, math.min(height - h, cy - math.floor(h / 2)))
      else
        x = math.random(2, width - w)
        y = math.random(2, height - h)
      end
      if place(shape, x, y) then
        return true
      end
    end
    return false
  end

  local function pick_shape()
    return templates[math.random(#templates)]
  end

  local function random_cell(room)
    local x = math.random(room.xs, room.xe)
    local y = math.random(room.ys, room.ye)
    return x, y
  end

  local placed = false
  for _ = 1, 60 do
    if try_shape(pick_shape(), startX, startY, 1) then
      placed = true
      break
    end
  end
  if not placed then
    for _ = 1, 60 do
      if try_shape(pick_shape(), nil, nil, 1) then
        break
      end
    end
  end

  for _ = 1, extraRooms do
    try_shape(pick_shape(), nil, nil, 50)
  end

  for i = 2, #rooms do
    local x1, y1 = random_cell(rooms[i - 1])
    local x2, y2 = random_cell(rooms[i])
    carve(grid, x1, y1, x2, y2)
  end

  local extraCorridors = 0
  if type(corridors) == "number" then
    extraCorridors = math.max(0, whole_or_nil(corridors) or 0)
  elseif corridors then
    extraCorridors = math.max(1, math.floor(#rooms / 2))
  end
  -- With fewer than two rooms no corridor draws anything, however many
  -- were asked for.
  if #rooms >= 2 then
    for _ = 1, extraCorridors do
      local a = rooms[math.random(#rooms)]
      local b = rooms[math.random(#rooms)]
      local x1, y1 = random_cell(a)
      local x2, y2 = random_cell(b)
      carve(grid, x1, y1, x2, y2)
    end
  end

  if inside_grid(grid, startX, startY) then grid[startY][startX] = 0 end
  if inside_grid(grid, endX, endY) then grid[endY][endX] = 0 end

  if ensure and not check_path(startX, startY, endX, endY, grid) then
    carve(grid, startX, startY, endX, endY)
  end
  -- Whatever ensure says, start and end are joined.
  if not check_path(startX, startY, endX, endY, grid) then
    carve(grid, startX, startY, endX, endY)
  end
  return grid
end

-- Neighbour entries of a wall rule, numbered like a keypad round the cell
-- (entry 5 is the value a matching cell takes), with their offsets.
local rule_neighbours = {
  {1, -1, -1}, {2, 0, -1}, {3, 1, -1}, {4, -1, 0}, {6, 1, 0}, {7, -1, 1}, {8, 0, 1}, {9, 1, 1},
}

local function rule_matches(grid, rule, x, y)
  for _, neighbour in ipairs(rule_neighbours) do
    local wanted = rule[neighbour[1]]
    if wanted ~= nil then
      local nx, ny = x + neighbour[2], y + neighbour[3]
      if not inside_grid(grid, nx, ny) then
        return false
      end
      local open = grid[ny][nx] == 0
      if (wanted == 0) ~= open then
        return false
      end
    end
  end
  return true
end

-- Cells change in place, so a cell changed earlier in a pass is seen by
-- the later cells of the same pass.
local function apply_wall_rules(grid, rules)
  if type(grid) ~= "table" or type(rules) ~= "table" then
    return grid
  end
  for _, rule in ipairs(rules) do
    if type(rule) == "table" and rule[5] ~= nil then
      for y = 1, #grid do
        for x = 1, #grid[y] do
          if grid[y][x] ~= 0 and rule_matches(grid, rule, x, y) then
            grid[y][x] = rule[5]
          end
        end
      end
    end
  end
  return grid
end

local function new_floormap()
  local floormap = {}
  floormap.roomshapes = default_room_shapes()
  floormap.checkPath = check_path
  floormap.genFloor = gen_floor
  floormap.applyWallRules = apply_wall_rules
  return floormap
end
