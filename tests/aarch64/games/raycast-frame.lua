-- raycast-frame.lua: ray-cast frames of the shared scene from several
-- places, at several block sizes, with reflections off, one bounce and
-- three, and through thicker fog.
dofile(Corvel.getPath() .. '../Resources/scripts/lib/prelude.lua')
dofile(Corvel.getPath() .. '../Resources/scripts/lib/scene.lua')
local G = Gossam

local function frames(label, w, h) render_views('raycast-' .. label, w, h, G.raycast) end

G.setAccuracy(1)
G.setRaytrace(0)
frames('step1-noreflection', 160, 90)
G.setRaytrace(1)
G.setReflection(0.4)
frames('step1-bounce1', 160, 90)
G.setRaytrace(3)
G.setReflection(0.8)
frames('step1-bounce3', 160, 90)
G.setAccuracy(3)
frames('step3', 200, 112)
G.setAccuracy(4)
G.setRenderDistance(60)
G.fog(200, 180, 160)
G.setLightLevel(0.1, 1.4)
frames('step4-fog', 960, 544)
print('done')
