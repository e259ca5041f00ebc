-- main-later.lua: the start-up of the later bootstrap, embedded in the
-- macOS programs. Beyond the earlier one it recognises Linux on Apple
-- hardware, carries the Intel rows in its processor table, and lowers
-- every frame rate by a quarter on Linux.
--
-- Calls, in this order: start_up_to_machine_texts and name_processor
-- (startup.lua), its own name_apple_processor_on_linux, which uses
-- Corvel.capture (text.lua), processor_table (processors.lua),
-- finish_start_up (startup.lua).
-- Writes globals: CORVEL_TMP1 (the processor table, with its rates lowered
-- on Linux), and on Linux on Apple hardware CORVEL_PROCESSOR_NAME and
-- CORVEL_OS_VERSION.

-- On Linux on Apple hardware the model line of lscpu names the chip and
-- the kernel release stands for the system version.
local function name_apple_processor_on_linux()
  if Corvel.capture("uname -s") == "Linux"
      and string.find(Corvel.capture("lscpu | grep 'Vendor ID'"), "Apple", 1, true) then
    CORVEL_PROCESSOR_NAME = Corvel.capture("lscpu | grep 'Model name'")
    CORVEL_OS_VERSION = Corvel.capture("uname -r")
    -- The M tests come first, so a model line holding "M1" and "12" is an M1.
    local model = CORVEL_PROCESSOR_NAME
    local function has(part)
      return string.find(model, part, 1, true) ~= nil
    end
    -- The first part the model line holds names the processor, in this order.
    local names = {
      {"M1", "Apple M1"}, {"M2", "Apple M2"}, {"M3", "Apple M3"}, {"M4", "Apple M4"},
      {"M5", "Apple M5"}, {"12", "Apple A12Z Bionic"}, {"18", "Apple A18 Pro"},
    }
    CORVEL_PROCESSOR_NAME = "Apple processor"
    for _, entry in ipairs(names) do
      if has(entry[1]) then
        CORVEL_PROCESSOR_NAME = entry[2]
        break
      end
    end
  end
end

start_up_to_machine_texts()
name_processor()
name_apple_processor_on_linux()
CORVEL_TMP1 = processor_table(true)
if string.find(CORVEL_OS_PLATFORM, "Linux", 1, true) then
  for _, row in ipairs(CORVEL_TMP1) do
    row[3] = row[3] * 0.75
  end
end
finish_start_up()
