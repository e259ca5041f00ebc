-- prelude.lua: what every comparison game loads first. The games run under
-- qemu-user too, so everything stays on the script thread: Gossam.threads(1)
-- for the renderers and image operations, the synchronous text generator.
-- Results go to the application's volatile folder, where the driver compares
-- them file by file with the reference program's.
Gossam.threads(1)

local volatile = Corvel.getPath() .. '../Resources/volatile/'

function output(name) return volatile .. name end

-- Writes img as a raw image file (reflection map included) and as a PNG.
function save(name, img)
  assert(Gossam.saveGossamImage(img, output(name .. '.gmg')), 'cannot save ' .. name)
  Gossam.saveImage(output(name .. '.png'), img)
end

-- An image of w by h pixels whose pixel (x, y) is colour(x, y) -> r, g, b, a,
-- loaded from a raw image file so that every byte is exactly as given.
local serial = 0
function pattern(w, h, colour)
  local bytes = {}
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local r, g, b, a = colour(x, y)
      bytes[#bytes + 1] = string.char(r % 256, g % 256, b % 256, a % 256)
    end
  end
  serial = serial + 1
  local path = os.getenv('HOME') .. '/pattern-' .. serial .. '.gmg'
  local f = assert(io.open(path, 'wb'))
  f:write(string.pack('<i8i8', w, h), table.concat(bytes), string.pack('<i8i8', 0, 0))
  f:close()
  local img = Gossam.loadGossamImage(path)
  os.remove(path)
  assert(Gossam.checkImage(img), 'pattern did not load')
  return img
end
