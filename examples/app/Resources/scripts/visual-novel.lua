-- visual-novel.lua: the example game. It reports what the engine tells it.
print(string.format("CorvelDusk %s %s", CORVEL_ENGINE_VERSION, CORVEL_ENGINE_POSTFIX))
print("program directory: " .. Corvel.getPath())
print(string.format("screen: %d x %d, frame time %s ms", CORVEL_SCREEN_X, CORVEL_SCREEN_Y,
                    tostring(CORVEL_FRAMERATE)))
print("processor: " .. tostring(CORVEL_PROCESSOR_NAME) .. ", platform: " .. tostring(CORVEL_OS_PLATFORM))
Corvel.pushButton(0, 100, 0, 100, 1)
print("button at (50, 50): " .. Corvel.checkButton(50, 50))
print("checksum of 'CorvelDusk': " .. Corvel.checksum("CorvelDusk"))
