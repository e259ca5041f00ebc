-- numbers.lua: small numeric and list helpers of the Corvel table.
--
-- Defines: Corvel.round, Corvel.clamp, Corvel.findID, Corvel.between,
--   Corvel.middle.
-- Uses nothing from the other files. Writes no globals.

-- Rounds as fixed-point formatting does: to nearest, ties to even.
function Corvel.round(number, places)
  return tonumber(string.format("%." .. (places or 0) .. "f", number))
end

-- The upper bound is tested first, so with low > high the result is high.
function Corvel.clamp(value, low, high)
  if high < value then
    return high
  elseif value < low then
    return low
  end
  return value
end

function Corvel.findID(list, id)
  for i = 1, #list do
    if list[i].identifier == id then
      return i
    end
  end
  return -1
end

function Corvel.between(value, a, b)
  return (a <= value and value <= b) or (value <= a and b <= value)
end

function Corvel.middle(a, b)
  return a / 2 - b / 2
end
