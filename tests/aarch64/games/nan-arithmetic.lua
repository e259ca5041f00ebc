-- nan-arithmetic.lua: CorvelScript arithmetic on NaNs, infinities and
-- signed zeros, whose results' signs the processors do not agree on (which
-- NaN an operation on two NaNs keeps, the sign of the NaN an invalid
-- operation makes). Every pair of the values below goes through + - * / %
-- on both paths (compiled, and the line interpreter forced by a final
-- indexed assignment): as an expression, stored into a variable and read
-- back through Corvel.getVar, and as a compound assignment. The engine's
-- own native functions add, dFeet, dMetres and calcHeight get the same
-- values.
dofile(Corvel.getPath() .. '../Resources/scripts/lib/prelude.lua')

local values = {
  {'nan', 'toNumber("nan")'}, {'-nan', '-toNumber("nan")'},
  {'inf', 'toNumber("inf")'}, {'-inf', '-toNumber("inf")'},
  {'0.0', '0.0'}, {'-0.0', '-0.0'}, {'1.5', '1.5'}, {'-1.5', '-1.5'},
  {'0', '0'}, {'1', '1'}, {'true', 'true'},
}
local operators = {'+', '-', '*', '/', '%'}
local paths = {{'compiled', ''}, {'line', '\nzz_nan[0] = 0'}}

-- Runs one text; prints the row's title, then what the text printed or the
-- error it ended with.
local function row(title, text)
  io.write(title, ' = ')
  io.flush()
  local ok, e = pcall(Corvel.runScript, text)
  if not ok then print('error: ' .. tostring(e):gsub('\n.*', '')) end
  return ok
end

for _, path in ipairs(paths) do
  for _, a in ipairs(values) do
    local negate = 'x_a = ' .. a[2] .. '\nprint(-x_a)' .. path[2]
    row(path[1] .. ' -(' .. a[1] .. ')', negate)
    for _, op in ipairs(operators) do
      for _, b in ipairs(values) do
        local set = 'x_a = ' .. a[2] .. '\nx_b = ' .. b[2] .. '\n'
        local name = a[1] .. ' ' .. op .. ' ' .. b[1]
        row(path[1] .. ' ' .. name, set .. 'print(x_a ' .. op .. ' x_b)' .. path[2])
        if row(path[1] .. ' stored ' .. name, set .. 'x_c = x_a ' .. op .. ' x_b\nprint(x_c)' .. path[2]) then
          print('  through Lua: ' .. tostring(Corvel.getVar('x_c')))
        end
        if op ~= '%' then
          row(path[1] .. ' compound ' .. name, set .. 'x_a ' .. op .. '= x_b\nprint(x_a)' .. path[2])
        end
      end
    end
  end
end
for _, a in ipairs(values) do
  row('calcHeight(' .. a[1] .. ')', 'print(calcHeight(' .. a[2] .. '))')
  for _, b in ipairs(values) do
    for _, f in ipairs({'add', 'dFeet', 'dMetres'}) do
      row(f .. '(' .. a[1] .. ', ' .. b[1] .. ')', 'print(' .. f .. '(' .. a[2] .. ', ' .. b[2] .. '))')
    end
  end
end
print('done')
