-- text.lua: the text helpers of the Corvel table: rune and word
-- substitutions, tagged spans, UTF-8 tolerant length and substring, the
-- gender substitution, shell output capture and the hex dump.
--
-- Defines: Corvel.translateRunes, Corvel.translateAnglish,
--   Corvel.utf8lenSafe, Corvel.utf8subSafe, Corvel.processRunes,
--   Corvel.processAnglish, Corvel.processGender, Corvel.capture,
--   Corvel.hexDump.
-- Uses: rune_pairs (runes.lua). Reads the game's wordbook, genderbook,
--   startTag and endTag, which the chunk never sets.
-- Writes globals: translator (on every Corvel.translateRunes).

function Corvel.translateRunes(text)
  -- Rebuilt on every call and left in the global for the game to read.
  translator = rune_pairs()
  for i = 1, #translator do
    text = string.gsub(text, translator[i][1], translator[i][2])
  end
  return text
end

function Corvel.translateAnglish(text)
  for i = 1, #wordbook do
    text = string.gsub(text, wordbook[i][1], wordbook[i][2])
  end
  return text
end

function Corvel.utf8lenSafe(value)
  if type(value) ~= "string" then
    return 0
  end
  local ok, n = pcall(utf8.len, value)
  if ok and type(n) == "number" then
    return n
  end
  return #value
end

-- utf8.offset raises on a text that starts with a continuation byte; such
-- a text is not valid UTF-8, so it is counted in bytes like any other.
local function utf8_offset_or_nil(text, n)
  local ok, position = pcall(utf8.offset, text, n)
  if ok then
    return position
  end
  return nil
end

function Corvel.utf8subSafe(value, first, last)
  if type(value) ~= "string" then
    return ""
  end
  local n = Corvel.utf8lenSafe(value)
  if n <= 0 then
    return ""
  end
  first = first or 1
  last = last or n
  if first < 0 then first = n + first + 1 end
  if last < 0 then last = n + last + 1 end
  if first < 1 then first = 1 end
  if last > n then last = n end
  if last < first then
    return ""
  end
  local from = utf8_offset_or_nil(value, first)
  if not from then
    return string.sub(value, first, last)
  end
  local after = utf8_offset_or_nil(value, last + 1)
  if after then
    return string.sub(value, from, after - 1)
  end
  return string.sub(value, from)
end

-- Replaces every span between startTag and endTag by the translation of
-- its inside. The translation is spliced in as it is (a "%" in it is only a
-- character) and the search goes on after it, so a translation that happens
-- to contain the tags is neither translated again nor able to loop forever.
local function process_tagged_spans(text, translate)
  local from = 1
  while true do
    local open_first, open_last = string.find(text, startTag, from)
    if not open_first then
      return text
    end
    local close_first, close_last = string.find(text, endTag, open_last + 1)
    if not close_first then
      return text
    end
    local inside = string.sub(text, open_first + #startTag, close_first - 1)
    local translated = translate(inside)
    text = string.sub(text, 1, open_first - 1) .. translated .. string.sub(text, close_last + 1)
    from = open_first + #translated
    if close_last < open_first then
      -- Both tags matched the empty text: step past this place.
      from = from + 1
    end
  end
end

function Corvel.processRunes(text)
  return process_tagged_spans(text, Corvel.translateRunes)
end

function Corvel.processAnglish(text)
  return process_tagged_spans(text, Corvel.translateAnglish)
end

function Corvel.processGender(text)
  if not text then
    return "pages = {}"
  end
  if genderbook == nil then
    return text
  end
  for i = 1, #genderbook do
    local literal = string.gsub(genderbook[i][1], "([%^%$%(%)%%%.%[%]%*%+%-%?])", "%%%1")
    text = string.gsub(text, literal, genderbook[i][2])
  end
  return text
end

function Corvel.capture(command, raw)
  local pipe = assert(io.popen(command, "r"))
  local output = assert(pipe:read("*a"))
  pipe:close()
  if raw then
    return output
  end
  output = string.gsub(output, "^%s+", "")
  output = string.gsub(output, "%s+$", "")
  output = string.gsub(output, "[\n\r]+", " ")
  return output
end

function Corvel.hexDump(text)
  -- Finished rows gather in a list, so long texts take linear time.
  local rows, hex, chars = {}, "", ""
  local n = #text
  for i = 1, n do
    if i % 8 == 1 then
      rows[#rows + 1] = hex .. chars
      hex = string.format("%04x: ", i - 1)
      chars = ""
    end
    local byte = string.byte(text, i)
    hex = hex .. string.format("%02x ", byte)
    if byte >= 32 and byte <= 126 then
      chars = chars .. string.char(byte)
    else
      chars = chars .. "."
    end
  end
  local missing = 0
  if n % 8 ~= 0 then
    missing = 8 - n % 8
  end
  rows[#rows + 1] = hex .. string.rep("   ", missing) .. chars
  return table.concat(rows, "\n")
end
