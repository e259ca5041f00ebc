-- json.lua: Corvel.jsonEncode, which writes a value in Lua table-constructor
-- form, and Corvel.jsonDecode, a recursive-descent JSON reader whose errors
-- name the 1-based byte position where reading stopped. Containers nest at
-- most max_json_depth deep: every level takes Lua stack, and a deeper text
-- would otherwise end in Lua's own "stack overflow" instead of the reader's
-- error.
--
-- Defines: Corvel.jsonEncode, Corvel.jsonDecode.
-- Uses nothing from the other files. Writes no globals.

function Corvel.jsonEncode(value)
  if type(value) ~= "table" then
    return tostring(value)
  end
  local out = "{ "
  for k, v in pairs(value) do
    if type(k) == "number" then
      out = out .. "[" .. k .. "] = "
    else
      -- Any key but a number is quoted as it is; a boolean or table key
      -- raises the concatenation error.
      out = out .. "[\"" .. k .. "\"] = "
    end
    out = out .. Corvel.jsonEncode(v) .. ","
  end
  return out .. "} "
end

local json_escapes = {
  ['"'] = '"', ["\\"] = "\\", ["/"] = "/",
  b = "\b", f = "\f", n = "\n", r = "\r", t = "\t",
}

-- Far beyond any data a game writes, and far below Lua's stack limit even
-- when the decoder is called deep inside a game's own calls.
local max_json_depth = 10000

local function utf8_of_code(c)
  if c <= 127 then
    return string.char(c)
  elseif c <= 2047 then
    return string.char(192 + c // 64, 128 + c % 64)
  elseif c <= 65535 then
    -- Surrogate halves are written as three bytes each, never combined.
    return string.char(224 + c // 4096, 128 + (c // 64) % 64, 128 + c % 64)
  elseif c <= 1114111 then
    return string.char(240 + c // 262144, 128 + (c // 4096) % 64, 128 + (c // 64) % 64, 128 + c % 64)
  end
  return nil
end

function Corvel.jsonDecode(text)
  if type(text) ~= "string" then
    error("Corvel.jsonDecode expects a JSON string", 0)
  end
  local pos = 1
  local n = #text
  local depth = 0  -- containers open at pos

  local function fail(message)
    error("Corvel.jsonDecode: " .. message .. " at position " .. pos, 0)
  end

  local function char_at(p)
    return string.sub(text, p, p)
  end

  local function skip_space()
    while pos <= n do
      local c = string.byte(text, pos)
      if c == 32 or c == 10 or c == 13 or c == 9 then
        pos = pos + 1
      else
        return
      end
    end
  end

  local parse_value

  local function parse_string()
    if char_at(pos) ~= '"' then
      fail("expected string")
    end
    pos = pos + 1
    local parts = {}
    while true do
      if pos > n then
        fail("unterminated string")
      end
      local c = char_at(pos)
      if c == '"' then
        pos = pos + 1
        return table.concat(parts)
      elseif c == "\\" then
        if pos + 1 > n then
          pos = pos + 1
          fail("unterminated string")
        end
        local e = char_at(pos + 1)
        if e == "u" then
          local digits = string.sub(text, pos + 2, pos + 5)
          if not string.match(digits, "^%x%x%x%x$") then
            fail("invalid unicode escape")
          end
          local bytes = utf8_of_code(tonumber(digits, 16))
          if not bytes then
            fail("invalid unicode escape")
          end
          parts[#parts + 1] = bytes
          pos = pos + 6
        elseif json_escapes[e] then
          parts[#parts + 1] = json_escapes[e]
          pos = pos + 2
        else
          fail("invalid escape sequence")
        end
      else
        -- Take the plain run up to the next quote or backslash at once.
        local stop = string.find(text, '["\\]', pos) or (n + 1)
        parts[#parts + 1] = string.sub(text, pos, stop - 1)
        pos = stop
      end
    end
  end

  local function parse_digits()
    local first, last = string.find(text, "^%d+", pos)
    if not first then
      fail("invalid number")
    end
    pos = last + 1
  end

  local function parse_number()
    local start = pos
    if char_at(pos) == "-" then
      pos = pos + 1
    end
    if char_at(pos) == "0" then
      pos = pos + 1
    else
      parse_digits()
    end
    if char_at(pos) == "." then
      pos = pos + 1
      parse_digits()
    end
    local e = char_at(pos)
    if e == "e" or e == "E" then
      pos = pos + 1
      local sign = char_at(pos)
      if sign == "+" or sign == "-" then
        pos = pos + 1
      end
      parse_digits()
    end
    local number = tonumber(string.sub(text, start, pos - 1))
    if number == nil then
      fail("invalid number")
    end
    return number
  end

  -- Steps over the opening bracket; true when the container closes at
  -- once.
  local function open_container(close)
    if depth == max_json_depth then
      fail("nesting deeper than " .. max_json_depth .. " levels")
    end
    depth = depth + 1
    pos = pos + 1
    skip_space()
    if char_at(pos) == close then
      pos = pos + 1
      depth = depth - 1
      return true
    end
    return false
  end

  -- After an entry: steps over the comma that leads to the next entry
  -- (false) or over the closing bracket (true).
  local function container_ends(close, what)
    skip_space()
    local c = char_at(pos)
    if c == "," then
      pos = pos + 1
      return false
    elseif c == close then
      pos = pos + 1
      depth = depth - 1
      return true
    end
    fail("expected , or " .. close .. " in " .. what)
  end

  local function parse_object()
    local object = {}
    if open_container("}") then
      return object
    end
    repeat
      skip_space()
      local key = parse_string()
      skip_space()
      if char_at(pos) ~= ":" then
        fail("expected : after object key")
      end
      pos = pos + 1
      skip_space()
      object[key] = parse_value()
    until container_ends("}", "object")
    return object
  end

  local function parse_array()
    local array = {}
    if open_container("]") then
      return array
    end
    repeat
      skip_space()
      -- A null adds nothing, so the values after it move up.
      array[#array + 1] = parse_value()
    until container_ends("]", "array")
    return array
  end

  parse_value = function()
    skip_space()
    local c = char_at(pos)
    if c == "{" then
      return parse_object()
    elseif c == "[" then
      return parse_array()
    elseif c == '"' then
      return parse_string()
    elseif c == "-" or string.find(c, "^%d") then
      return parse_number()
    elseif string.sub(text, pos, pos + 3) == "true" then
      pos = pos + 4
      return true
    elseif string.sub(text, pos, pos + 4) == "false" then
      pos = pos + 5
      return false
    elseif string.sub(text, pos, pos + 3) == "null" then
      pos = pos + 4
      return nil
    end
    fail("unexpected token")
  end

  local result = parse_value()
  skip_space()
  if pos <= n then
    fail("unexpected trailing data")
  end
  if type(result) ~= "table" then
    fail("root value must be object or array")
  end
  return result
end
