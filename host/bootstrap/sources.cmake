# The bootstrap's shared sources, in the order they are joined; each
# version's main file follows them. Together they form one chunk, so a
# local function of an earlier file is visible in the later ones.
# Each file's header names what it defines for the others, what it uses
# from the files before it, and which globals it writes.
set(CORVEL_BOOTSTRAP_HELPERS
  runes.lua
  text.lua
  json.lua
  debuglog.lua
  numbers.lua
  saves.lua
  renderstack.lua
  files.lua
  geometry.lua
  floormap.lua
  processors.lua
  startup.lua
)
