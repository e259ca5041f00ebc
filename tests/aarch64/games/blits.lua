-- blits.lua: Gossam.blitImage on both of its paths, written out whole: the
-- copy path (scale 1, no turn), plain and blended, placed inside, across the
-- edges and outside; the mapping path scaled, turned, and both, plain and
-- blended, at whole, fractional and negative places.
dofile(Corvel.getPath() .. '../Resources/scripts/lib/prelude.lua')

local function backdrop()
  return pattern(61, 47, function(x, y) return x * 4, y * 5, (x * y) % 251, 255 end)
end
-- Alpha runs through every value, 0 and 255 included, so the blend rule is
-- exercised at its ends.
local sprite = pattern(17, 13, function(x, y)
  return 255 - x * 9, 40 + y * 13, (x * 31 + y * 7) % 256, (x * 16 + y * 37) % 256
end)

local places = {{5, 4}, {-6, -3}, {50, 40}, {2.75, 9.5}, {-40, 10}, {70, 5}}
local transforms = {
  {'copy', 1, 0},
  {'full-turn', 1, 360},
  {'scaled-up', 2.5, 0},
  {'scaled-down', 0.6, 0},
  {'turned', 1, 33},
  {'turned-back', 1, -147.5},
  {'scaled-turned', 1.7, 71},
  {'shrunk-turned', 0.45, 200},
}
for _, t in ipairs(transforms) do
  for _, blend in ipairs({false, true}) do
    local target = backdrop()
    for _, at in ipairs(places) do Gossam.blitImage(target, sprite, at[1], at[2], blend, t[2], t[3]) end
    save(string.format('blit-%s-%s', t[1], blend and 'blended' or 'plain'), target)
    Gossam.killImage(target)
  end
end

-- An image drawn onto itself reads the image as it was.
local self = backdrop()
Gossam.blitImage(self, self, 7, 3, true, 0.8, 15)
Gossam.blitImage(self, self, -9, 11, false, 1, 0)
save('blit-onto-itself', self)

-- A sweep of turns and scales, most of them off the round values, so that
-- the nearest-texel rounding of the mapping path meets its ties.
local sweep = Gossam.createImage(480, 272, 30, 30, 30, 255)
for k = 0, 47 do
  Gossam.blitImage(sweep, sprite, (k % 8) * 60 + 4, (k // 8) * 45 + 3, k % 2 == 0, 0.35 + k * 0.09, k * 7.5 + 0.3)
end
save('blit-sweep', sweep)

-- A frame composed the way a game builds one: layers onto the 960 by 544
-- framebuffer.
local frame = Gossam.createImage(CORVEL_SCREEN_X, CORVEL_SCREEN_Y, 12, 20, 40, 255)
local big = backdrop()
Gossam.blitImage(frame, big, 0, 0, false, 16, 0)
for k = 0, 11 do
  Gossam.blitImage(frame, sprite, 40 + k * 70, 60 + (k % 4) * 110, true, 1 + k * 0.35, k * 29)
end
save('blit-frame', frame)
print('done')
