-- projection-frame.lua: rasterized frames of the shared scene from several
-- places, with the field of view and render distance varied.
dofile(Corvel.getPath() .. '../Resources/scripts/lib/prelude.lua')
dofile(Corvel.getPath() .. '../Resources/scripts/lib/scene.lua')
local G = Gossam

local function frames(label, w, h) render_views('projection-' .. label, w, h, G.projection) end

frames('wide', 320, 180)
G.setFov(60)
G.setRenderDistance(70)
frames('narrow-near', 240, 136)
G.setFov(110)
G.setRenderDistance(1000)
G.setPlayerHeight(1, 3)
frames('frame', 960, 544)
print('done')
