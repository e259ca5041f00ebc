-- image-ops.lua: the in-place image operations, each written out whole:
-- bilinear scaling up and down, bilinearSolid at several grid steps,
-- trimImage, every modifyImage mode, mirrorImage both ways, dither with and
-- without doubling, and skew onto quadrilaterals of several shapes.
dofile(Corvel.getPath() .. '../Resources/scripts/lib/prelude.lua')

-- Smooth gradients and hard edges, alpha included, so that rounding in the
-- interpolations shows.
local function picture()
  return pattern(37, 23, function(x, y)
    local edge = ((x // 5) + (y // 4)) % 2 == 0
    return edge and 250 or x * 7, y * 11, (x * y * 3) % 256, edge and 255 or 90 + x * 4
  end)
end

for _, factor in ipairs({2, 1.5, 3.25, 0.75, 0.3}) do
  local img = picture()
  Gossam.bilinear(img, factor)
  save(string.format('bilinear-%g', factor), img)
end

for _, step in ipairs({1, 2, 3, 4, 7}) do
  Gossam.setAccuracy(step)
  local img = picture()
  Gossam.bilinearSolid(img)
  save('bilinear-solid-' .. step, img)
end
Gossam.setAccuracy(4)

for _, size in ipairs({{20, 11}, {37, 23}, {50, 30}, {1, 40}}) do
  local img = picture()
  Gossam.trimImage(img, size[1], size[2])
  save(string.format('trim-%dx%d', size[1], size[2]), img)
end

local modes = {
  greyscale = CORVEL_GREYSCALE, inactive = CORVEL_INACTIVE, ['aether-invert'] = CORVEL_AETHER_INVERT,
  ['colour-invert'] = CORVEL_COLOUR_INVERT, ['colour-fill'] = CORVEL_COLOUR_FILL,
  ['aether-cleanup'] = CORVEL_AETHER_CLEANUP, ['aether-fill'] = CORVEL_AETHER_FILL,
  ['aether-set'] = CORVEL_AETHER_SET,
}
local names = {}
for name in pairs(modes) do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
  local img = picture()
  Gossam.modifyImage(img, modes[name], 37, 201.5, 96)
  save('modify-' .. name, img)
end

for _, across in ipairs({true, false}) do
  local img = picture()
  Gossam.mirrorImage(img, across)
  save(across and 'mirror-across' or 'mirror-down', img)
end

for _, d in ipairs({{3, false}, {17.6, false}, {6, true}, {0.5, true}}) do
  local img = picture()
  Gossam.dither(img, d[1], d[2])
  save(string.format('dither-%g-%s', d[1], d[2] and 'doubled' or 'single'), img)
end

local shapes = {
  square = {0, 0, 59, 0, 0, 41, 59, 41},
  trapezium = {14, 2, 44, 6, 0, 40, 59, 33},
  folded = {50, 0, 3, 12, 55, 38, 0, 30},
  mirrored = {59, 0, 0, 0, 59, 41, 0, 41},
  outside = {-20, -8, 70, 4, 5, 55, 80, 47},
}
names = {}
for name in pairs(shapes) do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
  local target = pattern(60, 42, function(x, y) return 9, 9, 9, 255 end)
  Gossam.skew(picture(), target, table.unpack(shapes[name]))
  save('skew-' .. name, target)
end
print('done')
