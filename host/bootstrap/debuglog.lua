-- debuglog.lua: the debug log. Entries gather in the global debuglog while
-- debugger is exactly true; Corvel.flushDebugLog prints and clears them,
-- and the start-up makes every Metal.forceUpdate flush first, so the log
-- reaches the standard output once a frame.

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
