-- visual-novel.lua: the example game. It reports what the engine tells it,
-- renders one first-person frame of a generated floor map into the
-- framebuffer, composes a picture over it and saves the result as
-- Resources/volatile/example-frame.png. With a display (DISPLAY set) it also
-- shows the frame in a window for two seconds.
local dir = Corvel.getPath()

print(string.format("CorvelDusk %s %s", CORVEL_ENGINE_VERSION, CORVEL_ENGINE_POSTFIX))
print("program directory: " .. dir)
print(string.format("screen: %d x %d, frame time %s ms, %d render threads",
                    CORVEL_SCREEN_X, CORVEL_SCREEN_Y, tostring(CORVEL_FRAMERATE), threads))
print("processor: " .. tostring(CORVEL_PROCESSOR_NAME) .. ", platform: " .. tostring(CORVEL_OS_PLATFORM))

-- A floor map: rooms and corridors, 0 open, anything else wall.
local map = Floormap.genFloor(24, 24, 4, 2)
local walls, grounds, ceilings, raise, lower = {}, {}, {}, {}, {}
for x = 1, 24 do
  walls[x], grounds[x], ceilings[x], raise[x], lower[x] = {}, {}, {}, {}, {}
  for z = 1, 24 do
    walls[x][z] = map[z][x] ~= 0 and 1 or 0
    grounds[x][z], ceilings[x][z], raise[x][z], lower[x][z] = 2, 3, 0, 0
  end
end
local brick = Gossam.createImage(16, 16, 150, 80, 60, 255)
local stone = Gossam.createImage(16, 16, 90, 90, 100, 255)
local sky = Gossam.createImage(16, 16, 40, 40, 70, 255)
Gossam.setMap(walls, grounds, ceilings, raise, lower, {nil, brick, stone, sky}, {})
Gossam.setPlayerPosition(1.5 * 16, 1.5 * 16)
Gossam.setPlayerRotation(math.pi / 4)
Gossam.spawnLight(40, 40, 8, 255, 220, 180, 96)
Gossam.fog(20, 20, 30)
Gossam.raycast(CORVEL_FRAMEBUFFER)

-- A translucent panel composed over the view.
local panel = Gossam.createImage(320, 80, 255, 90, 120, 160)
Gossam.blitImage(CORVEL_FRAMEBUFFER, panel, 320, 440, true, 1, 0)

local out = dir .. "../Resources/volatile/example-frame.png"
Gossam.saveImage(out, CORVEL_FRAMEBUFFER)
print("frame saved to " .. out)

Corvel.pushButton(0, 100, 0, 100, 1)
print("button at (50, 50): " .. Corvel.checkButton(50, 50))
print("checksum of 'CorvelDusk': " .. Corvel.checksum("CorvelDusk"))

-- Metal.spawnWindow gives no result. A window that could not be opened (no
-- X server at DISPLAY) leaves no current window, and without a window
-- Metal.checkClose answers true, so the loop below does not run.
if os.getenv("DISPLAY") then
  Metal.spawnWindow(CORVEL_SCREEN_X, CORVEL_SCREEN_Y, "CorvelDusk example")
  if Metal.checkClose() then
    print("no window: cannot open the display " .. os.getenv("DISPLAY"))
  else
    print("showing the frame in a window for two seconds")
  end
  local shown = Corvel.getGlobalTime()
  while Corvel.getGlobalTime() - shown < 2000 and not Metal.checkClose() do
    Metal.renderImage(CORVEL_FRAMEBUFFER)
    Metal.forceUpdate()
    Corvel.sleep(CORVEL_FRAMERATE)
  end
  Metal.killWindow()
end
