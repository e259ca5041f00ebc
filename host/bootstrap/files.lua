-- files.lua: Corvel.contents, the whole text of a file.
--
-- Defines: Corvel.contents.
-- Uses nothing from the other files. Writes no globals.

-- A file that cannot be opened raises an error that names it.
function Corvel.contents(path)
  local handle = assert(io.open(path, "r"))
  local text = handle:read("*a")
  handle:close()
  return text
end
