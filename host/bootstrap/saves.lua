-- saves.lua: Corvel.saveGame. Slot n owns two files in the program
-- directory's "../Resources/volatile/": the save "save<2n>.gossam", six
-- lines of Lua assignments, and "save<2n+1>.gossam" with the save text's
-- checksum in decimal. The settings file "save-1.gossam" sits beside them,
-- which is why a slot below 0 is refused.
--
-- Defines: Corvel.saveGame.
-- Uses nothing from the other files; reads the game's pagenum,
--   previousMode and oldAudio.
-- Writes globals: file, loadOffset, savestring.

-- Above this, 2n + 1 no longer fits a float exactly (and an integer may
-- wrap), so two slots' files could share a name.
local largest_save_slot = 2 ^ 52

local function is_finite_number(value)
  return type(value) == "number" and value == value and value ~= math.huge and value ~= -math.huge
end

local function check_save_state(slot)
  local n = tonumber(slot)
  if not is_finite_number(n) or n < 0 or n ~= math.floor(n) or n > largest_save_slot then
    error("Corvel.saveGame: the slot must be a whole number from 0 upward, not " .. tostring(slot), 3)
  end
  -- Written bare, a text would read back as a variable name, and inf or
  -- nan would not read back at all.
  if not is_finite_number(pagenum) then
    error("Corvel.saveGame: pagenum must be a finite number, not " .. tostring(pagenum), 3)
  end
  if not is_finite_number(previousMode) then
    error("Corvel.saveGame: previousMode must be a finite number, not " .. tostring(previousMode), 3)
  end
end

-- Each save writes under a name of its own in the same folder, so that two
-- copies of a game saving one slot never write into one file. The name
-- carries a tag no other process holds at the same time: os.tmpname makes a
-- file of a fresh name in the system's temporary folder, which stays until
-- this save is over, so while it is there no other save gets that tag
-- (where no such file can be made, the address of a fresh table, which
-- differs between processes, stands in). A count of this process's saves
-- follows. The name is taken only when nothing is there, not even a link
-- (renaming a name onto itself succeeds exactly when something is there),
-- so a link planted beside the saves is never written through.
local temporary_count = 0

-- The tag's file goes when the save is over, whichever way it ends.
local reservation = {__close = function(self) if self.file then os.remove(self.file) end end}

local function reserve_tag()
  local made, reserved = pcall(os.tmpname)
  if made and type(reserved) == "string" then
    return setmetatable({file = reserved, tag = reserved:match("([^/]+)$") or ""}, reservation)
  end
  return setmetatable({tag = tostring({}):match("(%x+)$") or ""}, reservation)
end

local function unused_temporary_name(path, tag)
  for _ = 1, 100 do
    temporary_count = temporary_count + 1
    local name = path .. ".tmp-" .. tag .. "-" .. temporary_count
    if not os.rename(name, name) then
      return name
    end
  end
  return nil
end

-- Writes the file under a temporary name in the same folder and renames it
-- over the old one, so a failed write leaves the previous file as it was.
local function replace_file(path, contents)
  local reserved <close> = reserve_tag()
  local temporary = unused_temporary_name(path, reserved.tag)
  if not temporary then
    error("Corvel.saveGame: cannot find a free temporary name beside " .. path, 3)
  end
  local handle, open_error = io.open(temporary, "w")
  file = handle
  if not handle then
    error("Corvel.saveGame: cannot write " .. open_error, 3)
  end
  local written, write_error = handle:write(contents)
  local closed, close_error = handle:close()
  if not written or not closed then
    os.remove(temporary)
    error("Corvel.saveGame: cannot write " .. temporary .. ": " .. tostring(write_error or close_error), 3)
  end
  local renamed, rename_error = os.rename(temporary, path)
  if not renamed then
    os.remove(temporary)
    error("Corvel.saveGame: cannot replace " .. path .. ": " .. tostring(rename_error), 3)
  end
end

function Corvel.saveGame(slot)
  check_save_state(slot)
  local folder = Corvel.getPath() .. "../Resources/volatile/"

  -- The music stops, and starts again looping from where it was, so the
  -- save records the position and the game plays on.
  loadOffset = Audio.pause(oldAudio)
  Audio.play(oldAudio, true, loadOffset)

  savestring = "pagenum = " .. pagenum .. "\n"
    .. "loadOffset = " .. loadOffset .. "\n"
    .. "oldAudio = 0\n"
    .. "saveslot = " .. slot .. "\n"
    .. "mode = " .. previousMode .. "\n"
    .. "latched = false\n"

  replace_file(folder .. "save" .. 2 * slot .. ".gossam", savestring)
  -- The integer checksum is written as decimal digits by the file writer.
  replace_file(folder .. "save" .. 2 * slot + 1 .. ".gossam", Corvel.checksum(savestring))
end
