-- renderstack.lua: Corvel.cleanup and Corvel.renderStack, which compose the
-- render queue onto the framebuffer. Each item of renderQueue is drawn in
-- the pass its layer names (parallax items in every pass); pictures are
-- loaded and texts rendered on an item's first draw and kept in the item,
-- so later frames only blit. Weather items drift by Lua's generator and
-- leave the queue when they leave their band.
--
-- Defines: Corvel.cleanup, Corvel.renderStack.
-- Uses: Corvel.utf8lenSafe, Corvel.utf8subSafe (text.lua); Corvel.logPush
--   (debuglog.lua); Corvel.round, Corvel.clamp, Corvel.between,
--   Corvel.middle (numbers.lua); the globals startup.lua sets
--   (renderQueue, layers, parallaxPoints, CORVEL_FRAMEBUFFER, nobmp, click,
--   input).
-- Writes globals: Corvel.cleanup sets prevBuffer (to nil), drawFrame,
--   renderQueue (a new queue), input.mouse.position and input.keyboard;
--   Corvel.renderStack sets layer, purgeList, itext, isurface, file,
--   CORVEL_RENDER_TMP and CORVEL_INACTIVE_1 to CORVEL_INACTIVE_4, and
--   changes and removes items of renderQueue.

-- Frees the images the queue owns and starts an empty queue. Weather
-- images belong to the game and are left alone.
function Corvel.cleanup(keep)
  if prevBuffer and keep == false then
    Gossam.killImage(prevBuffer)
    prevBuffer = nil
  end
  Corvel.clearButtons()
  drawFrame = false
  for i = 1, #renderQueue do
    local item = renderQueue[i]
    if item.surface and item.type ~= CORVEL_WEATHER then
      Gossam.killImage(item.surface)
      item.surface = nil
    end
    if item.type == CORVEL_PARALLAX then
      -- Cleared as well as freed: a game that queues the same item again
      -- then loads the planes anew instead of drawing released images.
      Gossam.killImage(item.surface1)
      Gossam.killImage(item.surface2)
      Gossam.killImage(item.surface3)
      Gossam.killImage(item.surface4)
      item.surface1, item.surface2, item.surface3, item.surface4 = nil, nil, nil, nil
    end
  end
  renderQueue = {}
  input.mouse.position = {}
  input.keyboard = {}
end

-- The first path whose file opens, else the second, else the "no" image.
-- Only the probe opens the file; the decoder reads it again by name.
local function open_picture(first, second_of)
  file = io.open(first, "r")
  if file then
    file:close()
    return first
  end
  local second = second_of()
  file = io.open(second, "r")
  if file then
    file:close()
    return second
  end
  return nobmp
end

local function load_into(item, field, path)
  local image, height, width = Gossam.loadPNG(path)
  item[field], item.h, item.w = image, height, width
end

local function load_picture(item)
  load_into(item, "surface", open_picture(item.text, function() return item.text2 end))
end

local function blit(image, x, y, item)
  Gossam.blitImage(CORVEL_FRAMEBUFFER, image, x, y, true, item.scale, item.rotation)
end

-- The text in the item's font, tinted to its colour. On macOS the empty
-- text renders as an image of 0 x 0 without pixels, which can be neither
-- tinted nor drawn: one transparent pixel stands in for it.
local function render_text(text, item)
  local colour = item.colour
  local image = Font.renderText(text, item.font[1], colour[1], colour[2], colour[3], colour[4])
  if text == "" and image and not pcall(Gossam.imageSize, image) then
    Gossam.killImage(image)
    image = Gossam.createImage(1, 1, 0, 0, 0, 0)
  end
  Gossam.modifyImage(image, CORVEL_COLOUR_FILL, colour[1], colour[2], colour[3], colour[4])
  return image
end

local function draw_image(item)
  if not item.surface then
    load_picture(item)
  end
  blit(item.surface, item.x, item.y, item)
end

-- Drawn once as text; from then on the cached image is an image item,
-- already lowered by the font's offset and centred in its field.
local function draw_text(item)
  if not item.surface then
    item.surface = render_text(item.text, item)
  end
  item.w, item.h = Gossam.imageSize(item.surface)
  if item.fw then
    item.x = item.x - Corvel.middle(item.w, item.fw)
    item.fw = nil
  end
  blit(item.surface, item.x, item.y - item.font[2], item)
  item.y = item.y - item.font[2]
  item.type = CORVEL_IMAGE
end

-- The shorter of text and text2 grows by one character a call as a prefix
-- of the longer, with a click for each character. A slide to the left
-- keeps its right edge at x. Once both texts agree the item becomes a text
-- item, which caches the full text on its next draw.
local function draw_slide(item, to_left)
  local a = Corvel.utf8lenSafe(item.text)
  local b = Corvel.utf8lenSafe(item.text2)
  local grew = false
  if a < b then
    item.text = Corvel.utf8subSafe(item.text2, 1, a + 1)
    itext = item.text
    grew = true
  elseif b < a then
    item.text2 = Corvel.utf8subSafe(item.text, 1, b + 1)
    itext = item.text2
    grew = true
  else
    itext = item.text
  end
  if grew and MIXER_ENABLED and not MIXER_SKIP_SLIDE then
    Audio.play(click, false, 1)
  end
  isurface = render_text(itext, item)
  item.w, item.h = Gossam.imageSize(isurface)
  local x = item.x
  if to_left then
    x = x - item.w
  end
  blit(isurface, x, item.y - item.font[2], item)
  Gossam.killImage(isurface)
  isurface = nil
  if item.text2 == item.text then
    if to_left then
      item.x = item.x - item.w
    end
    item.type = CORVEL_TEXT
  end
end

local character_centres = {158, 325, 581, 802}

-- Characters 1 and 2 face the other way; a character whose flag on the
-- current page is false is greyed. Both happen once, at the first load.
local function draw_character(item, n)
  if not item.surface then
    load_picture(item)
    if n == 1 or n == 2 then
      Gossam.mirrorImage(item.surface, true)
    end
    if pages[pagenum]["active" .. n] == false then
      Gossam.modifyImage(item.surface, CORVEL_INACTIVE, 0.0, 0.0, 0.0, 0.0)
      _G["CORVEL_INACTIVE_" .. n] = true
    end
  end
  blit(item.surface, character_centres[n] - Corvel.round(item.w / 2), 1088 - item.h + yOffset, item)
end

-- The planes in load order: the field of the item, the path key in text
-- and text2.
local parallax_planes = {
  {"surface1", "foreground"},
  {"surface2", "characterlayer"},
  {"surface3", "background"},
  {"surface4", "skybox"},
}

-- Which plane a pass draws and the entry of parallaxPoints by which
-- yOffset moves it; nil when the pass draws none.
local function parallax_plane_of_pass(pass)
  if pass == CORVEL_LAYER_FRAMEBUFFER then
    return "surface4", 2
  elseif pass == CORVEL_LAYER_BACKGROUND then
    return "surface3", 3
  elseif pass == CORVEL_LAYER_CHARACTER then
    return "surface2", 4
  elseif pass == CORVEL_LAYER_SUPERGROUND and CORVEL_PARALLAX_UIFG == true then
    return "surface1", 5
  elseif pass == CORVEL_LAYER_FOREGROUND and CORVEL_PARALLAX_UIFG == flase then
    return "surface1", 5
  end
  return nil
end

local function draw_parallax(item, pass)
  for _, plane in ipairs(parallax_planes) do
    local field, key = plane[1], plane[2]
    if not item[field] then
      load_into(item, field, open_picture(item.text[key], function() return item.text2[key] end))
    end
  end
  local field, factor = parallax_plane_of_pass(pass)
  if field then
    local y = Corvel.clamp(parallaxPoints[1] + Corvel.round(yOffset * parallaxPoints[factor]),
                           parallaxPoints[6], 0)
    blit(item[field], item.x, y, item)
  end
end

-- One drift step: up (or down for a negative fw) by a random step, and
-- sideways by a random step that sways between the limit in font and its
-- negative. The draws come in the order vertical, horizontal, rotation.
-- An item that leaves its band is replaced by a placeholder and its index
-- recorded for removal after the passes.
local function draw_weather(item, i)
  if mode == CORVEL_MENU_SAVE then
    return
  end
  if not item.surface then
    load_picture(item)
  end
  local step
  if item.fw < 0 then
    step = -math.random(-item.fw)
  else
    step = math.random(item.fw)
  end
  CORVEL_RENDER_TMP = step
  item.text2 = step
  item.y = item.y - step
  local sway = math.random(item.w)
  CORVEL_RENDER_TMP = sway
  if item.font > 0 then
    item.x = item.x + Corvel.round(sway / 2)
    item.colour = item.colour + sway
    item.rotation = item.rotation + math.random(item.h)
    if item.font <= item.colour then
      item.font = -item.font
    end
  else
    item.x = item.x - sway
    item.colour = item.colour - sway
    item.rotation = item.rotation - math.random(item.h)
    if item.colour <= item.font then
      item.font = -item.font
    end
  end
  blit(item.surface, item.x, item.y, item)
  local y = item.y
  if not Corvel.between(y, weatherEnd, weatherStart) or y > CORVEL_SCREEN_Y + 50 or y < -50 then
    renderQueue[i] = {type = CORVEL_RENDER_SKIP}
    purgeList[#purgeList + 1] = i
  end
end

local function character_number(kind)
  if kind == CORVEL_CHARACTER1 then
    return 1
  elseif kind == CORVEL_CHARACTER2 then
    return 2
  elseif kind == CORVEL_CHARACTER3 then
    return 3
  elseif kind == CORVEL_CHARACTER4 then
    return 4
  end
  return nil
end

local function draw_item(item, i, pass)
  local kind = item.type
  if kind == CORVEL_PARALLAX then
    draw_parallax(item, pass)
    return
  end
  if item.layer ~= pass then
    return
  end
  if kind == CORVEL_IMAGE then
    draw_image(item)
  elseif kind == CORVEL_TEXT then
    draw_text(item)
  elseif kind == CORVEL_TEXT_SLIDE_LEFT then
    draw_slide(item, true)
  elseif kind == CORVEL_TEXT_SLIDE_RIGHT then
    draw_slide(item, false)
  elseif kind == CORVEL_WEATHER then
    draw_weather(item, i)
  else
    local n = character_number(kind)
    if n then
      draw_character(item, n)
    end
  end
end

-- Removes the recorded placeholders from the highest index down, so each
-- removal leaves the indices still to come where they were.
local function remove_departed_items()
  local indices = {}
  for k = 1, #purgeList do
    indices[k] = purgeList[k]
  end
  table.sort(indices, function(a, b) return a > b end)
  local last
  for k = 1, #indices do
    if indices[k] ~= last then
      table.remove(renderQueue, indices[k])
      last = indices[k]
    end
  end
end

function Corvel.renderStack()
  layer = 1
  purgeList = {}
  -- Items are sorted into their passes once, so each pass visits only
  -- its own items.
  local buckets = {}
  for p = 1, layers do
    buckets[p] = {}
  end
  for i = 1, #renderQueue do
    local item = renderQueue[i]
    if item.type == CORVEL_PARALLAX then
      for p = 1, layers do
        local bucket = buckets[p]
        bucket[#bucket + 1] = i
      end
    else
      local bucket = item.layer ~= nil and buckets[item.layer]
      if bucket then
        bucket[#bucket + 1] = i
      end
    end
  end
  for p = 1, layers do
    layer = p
    local bucket = buckets[p]
    for k = 1, #bucket do
      local i = bucket[k]
      draw_item(renderQueue[i], i, p)
    end
  end
  CORVEL_RENDER_TMP = #purgeList
  if debugger == true then
    Corvel.logPush("Removing " .. CORVEL_RENDER_TMP .. " render tasks")
  end
  remove_departed_items()
  if debugger == true then
    Corvel.logPush(#renderQueue .. " render tasks in stack")
  end
  if textframebuffer then
    Gossam.printImage(CORVEL_FRAMEBUFFER, 80, 24)
  end
end
