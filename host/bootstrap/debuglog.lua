-- debuglog.lua: the debug log. Entries gather in the global debuglog while
-- debugger is exactly true; Corvel.flushDebugLog prints and clears them,
-- and the start-up makes every Metal.forceUpdate flush first, so the log
-- reaches the standard output once a frame.
--
-- Defines: Corvel.logPush, Corvel.flushDebugLog.
-- Uses nothing from the other files; reads the machine texts that
--   startup.lua sets (CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM,
--   CORVEL_OS_VERSION).
-- Writes globals: debuglog, debugentries.

function Corvel.logPush(message)
  if debugger ~= true then
    return
  end
  if not debuglog then debuglog = "" end
  if not debugentries then debugentries = 0 end
  if debuglog == "" then
    debuglog = "LOG: " .. CORVEL_PROCESSOR_NAME .. ":" .. CORVEL_OS_PLATFORM .. ":"
      .. CORVEL_OS_VERSION .. "\n"
  end
  debugentries = debugentries + 1
  debuglog = debuglog .. debugentries .. ": " .. tostring(message) .. "\n"
end

function Corvel.flushDebugLog()
  if debugger == true and type(debuglog) == "string" and debuglog ~= "" then
    print(debuglog)
    debuglog = ""
    debugentries = 0
  end
end
