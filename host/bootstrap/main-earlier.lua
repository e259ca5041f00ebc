-- main-earlier.lua: the main function of the earlier bootstrap (the Linux program).
dofile(Corvel.getPath() .. "../Resources/scripts/" .. CORVEL_SCRIPT)
