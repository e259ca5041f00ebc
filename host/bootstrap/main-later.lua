-- main-later.lua: the main function of the later bootstrap (the macOS programs).
dofile(Corvel.getPath() .. "../Resources/scripts/" .. CORVEL_SCRIPT)
