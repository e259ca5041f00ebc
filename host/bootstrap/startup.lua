-- startup.lua: the start-up steps both bootstrap versions share. Each
-- version's main file runs them in order; the versions differ only in how
-- they name the processor and which processor table they build. All state
-- lives in globals that the game's settings file, its libraries and its
-- script share with the helpers.
--
-- Defines for the main files, as chunk locals: start_up_to_machine_texts,
--   name_processor, finish_start_up.
-- Uses: Corvel.capture (text.lua), Corvel.flushDebugLog (debuglog.lua),
--   new_floormap (floormap.lua); finish_start_up reads CORVEL_TMP1, which
--   the main file sets before it.
-- Writes globals: skipwarning, file, wshandle, CorvelIndex,
--   framebufferScale, renderQueue, parallaxPoints, CORVEL_TMP0,
--   CORVEL_FEMALE, Render, nobmp, blankpc, CORVEL_FRAMEBUFFER,
--   CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM, CORVEL_OS_VERSION,
--   maxFramerate, threads, CORVEL_FRAMERATE, CORVEL_PROCESSOR, click,
--   debuglog, layers, input, cstrawberry, cbrownink, cclear, cwhite,
--   cblack, framecolour, Floormap; replaces Render.forceUpdate and
--   Metal.forceUpdate, and extends package.cpath.

local function resource(relative)
  return Corvel.getPath() .. relative
end

local function holds(text, part)
  return string.find(text, part, 1, true) ~= nil
end

-- Reads an opened Lua file whole, compiles it (source or binary) and runs
-- it in the global environment. A file that cannot be read or compiled
-- stops start-up with a message that names it.
local function run_opened_lua(handle, path, what)
  local text, read_error = handle:read("*a")
  if not text then
    error("cannot read the " .. what .. " " .. path .. ": " .. tostring(read_error), 0)
  end
  local chunk, load_error = load(text)
  if not chunk then
    error("the " .. what .. " " .. path .. " does not compile: " .. tostring(load_error), 0)
  end
  chunk()
  handle:close()
end

-- The game's configuration; it may set any global before the rest of
-- start-up reads it. A missing file is skipped.
local function run_settings_file()
  local path = resource("../Resources/volatile/save-1.gossam")
  local handle = io.open(path, "r")
  file = handle
  if handle then
    run_opened_lua(handle, path, "settings file")
  end
end

local function add_native_module_path()
  package.cpath = package.cpath .. ";" .. resource("../Libraries/?.so")
end

-- The script-language self-test runs when its file is there and not
-- empty; a failing script ends start-up.
local function run_self_test()
  local handle = io.open(resource("../Resources/scripts/corvelscript-selftest.ws"), "r")
  wshandle = handle
  if handle then
    CorvelIndex = handle:read("*a")
    handle:close()
    if type(CorvelIndex) == "string" and CorvelIndex ~= "" then
      Corvel.runScript(CorvelIndex)
    end
  end
end

-- The game cannot run without its libraries.
local function run_game_library(relative)
  local path = resource(relative)
  local handle, open_error = io.open(path, "r")
  file = handle
  if not handle then
    error("cannot open the game library " .. tostring(open_error), 0)
  end
  run_opened_lua(handle, path, "game library")
end

local function read_login_name()
  CORVEL_TMP0 = Corvel.capture("id -un")
  CORVEL_FEMALE = false
  local last = string.sub(CORVEL_TMP0, -1)
  if last == "a" then
    CORVEL_FEMALE = true
  elseif last == "y" then
    CORVEL_FEMALE = true
  elseif last == "e" then
    CORVEL_FEMALE = true
  end
end

-- Render names the window table; its forceUpdate first prints the pending
-- debug log, so the log appears once a frame.
local function alias_window_table()
  Render = {}
  if METAL_ENABLED then
    Render = Metal
  elseif QUARTZ_ENABLED then
    Render = Metal
  end
  if type(Render) == "table" and Render.forceUpdate then
    local native_force_update = Render.forceUpdate
    local function force_update(...)
      Corvel.flushDebugLog()
      return native_force_update(...)
    end
    Render.forceUpdate = force_update
    if Metal then
      Metal.forceUpdate = force_update
    end
  end
end

local function make_framebuffer()
  nobmp = resource("../Resources/package/ui/no.png")
  blankpc = resource("../Resources/package/ui/blank.png")
  CORVEL_FRAMEBUFFER = Gossam.createImage(CORVEL_SCREEN_X, CORVEL_SCREEN_Y, 0, 0, 0, 0)
end

local function read_machine_texts()
  CORVEL_PROCESSOR_NAME = Corvel.capture("sysctl -n machdep.cpu.brand_string")
  CORVEL_OS_PLATFORM = Corvel.capture("uname -s") .. " " .. Corvel.capture("uname -m")
  CORVEL_OS_VERSION = Corvel.capture("sw_vers -productVersion")
  maxFramerate = CORVEL_FRAMERATE
end

-- Start-up from the settings file to the machine texts: the same in both
-- versions.
local function start_up_to_machine_texts()
  skipwarning = false
  run_settings_file()
  add_native_module_path()
  run_self_test()
  framebufferScale = 0.5
  renderQueue = {}
  parallaxPoints = {}
  run_game_library("../Libraries/anglish")
  read_login_name()
  run_game_library("../Libraries/gender")
  alias_window_table()
  make_framebuffer()
  read_machine_texts()
end

-- Machines whose sysctl lacks the brand text name the processor in the
-- system profiler; every Intel processor becomes "Unknown Intel".
local function name_processor()
  if CORVEL_PROCESSOR_NAME == "machdep: class is not implemented" then
    CORVEL_PROCESSOR_NAME = Corvel.capture('system_profiler SPHardwareDataType | grep "Processor Name"')
    if string.match(CORVEL_PROCESSOR_NAME, "G3") then
      CORVEL_PROCESSOR_NAME = "PowerPC G3"
    elseif string.match(CORVEL_PROCESSOR_NAME, "G4") then
      CORVEL_PROCESSOR_NAME = "PowerPC G4"
    elseif string.match(CORVEL_PROCESSOR_NAME, "G5") then
      CORVEL_PROCESSOR_NAME = "PowerPC G5"
    end
  end
  if holds(CORVEL_PROCESSOR_NAME, "Intel") or holds(CORVEL_PROCESSOR_NAME, "Unknown") then
    CORVEL_PROCESSOR_NAME = "Unknown Intel"
  end
end

-- Of equal names the last row wins; with no match the thread count is 6
-- and the frame time stays as registered or set by the settings file.
local function apply_machine_profile()
  threads = 6
  for i = 1, #CORVEL_TMP1 do
    local row = CORVEL_TMP1[i]
    if row[1] == CORVEL_PROCESSOR_NAME then
      threads = row[2]
      maxFramerate = 1000 / row[3]
      CORVEL_FRAMERATE = maxFramerate
      CORVEL_PROCESSOR = row
    end
  end
  Gossam.threads(threads)
end

local function define_game_globals()
  debuglog = ""
  layers = 5
  local keys = {}
  for _, name in ipairs({
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "zero",
    "backspace", "delete", "enter", "space", "up", "down", "left", "right",
  }) do
    keys[name] = flase
  end
  input = {
    mouse = {position = {false, false, false}, x = -1, y = -1},
    camera = {x = 0, y = 0, z = 0, yaw = 0, rotation = 0},
    key = keys,
  }
  cstrawberry = {255, 90, 120, 255}
  cbrownink = {84, 72, 54, 240}
  cclear = {0, 0, 0, 0}
  cwhite = {255, 255, 255, 255}
  cblack = {0, 0, 0, 255}
  framecolour = cstrawberry
end

-- Start-up from the machine profile lookup to the game script: the same in
-- both versions. The game script drives every frame; when it returns, the
-- chunk returns and the program ends.
local function finish_start_up()
  apply_machine_profile()
  if MIXER_ENABLED then
    click = Audio.open(resource("../Resources/package/audio/click.wav"))
  end
  define_game_globals()
  -- Seeded once: the floor maps and the weather drift are the same on
  -- every run unless the game reseeds.
  math.randomseed(543486374)
  Floormap = new_floormap()
  dofile(resource("../Resources/scripts/") .. CORVEL_SCRIPT)
end
