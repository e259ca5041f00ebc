// ai_lua.hpp: Lua helpers for game scripts that test the AI table. Prepend
// kAiLua to a script; it defines:
//   path(name)          a file in the run's HOME folder
//   write(name, text)   writes it, returns its path
//   read(name)          its bytes, nil when missing
//   show(...)           prints every value, nil included: strings quoted
//                       (line feeds as \n), model userdata as "model"
//   wait(id)            polls AI.checkJob until done, returns its five results
//   canon(model)        the model's file text with lines and entries sorted
#pragma once

namespace ai_test {

inline constexpr const char* kAiLua = R"LUA(
local home = os.getenv('HOME') .. '/'
function path(name) return home .. name end
function write(name, text)
  local f = assert(io.open(path(name), 'wb'))
  f:write(text)
  f:close()
  return path(name)
end
function read(name)
  local f = io.open(path(name), 'rb')
  if not f then return nil end
  local text = f:read('a')
  f:close()
  return text
end
local model_mt = debug.getregistry()['kx_ai.model']
function show(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'userdata' and getmetatable(v) == model_mt then
      parts[i] = 'model'
    elseif type(v) == 'string' then
      parts[i] = '"' .. v:gsub('\n', '\\n') .. '"'
    else
      parts[i] = tostring(v)
    end
  end
  print(table.concat(parts, ' '))
end
function wait(id)
  while true do
    local r = table.pack(AI.checkJob(id))
    if r[1] then return table.unpack(r, 1, r.n) end
  end
end
local function split(text, sep)
  local parts = {}
  for piece in (text .. sep):gmatch('(.-)' .. sep) do parts[#parts + 1] = piece end
  return parts
end
function canon(model)
  AI.saveModel(model, path('canon.tmp'))
  local text = read('canon.tmp')
  if text == '' then return '' end
  local lines = {}
  for _, line in ipairs(split(text, '\n')) do
    local context, rest = line:match('^(.-)|(.*)$')
    local entries = split(rest, ',')
    table.sort(entries)
    lines[#lines + 1] = context .. '|' .. table.concat(entries, ',')
  end
  table.sort(lines)
  return table.concat(lines, ' ; ')
end
)LUA";

}  // namespace ai_test
