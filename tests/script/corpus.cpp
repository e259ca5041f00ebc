// corpus.cpp: the list of corpus groups and the helpers the cases use.
#include "tests/script/corpus.hpp"

namespace corvel_corpus {

const std::vector<CorpusGroup>& corpusGroups() {
    // Built on the first call and shared by later ones. The test runners pass a position in this
    // list as the test parameter, so reordering it changes which group an index stands for.
    static const std::vector<CorpusGroup> groups = {
        lexingCases(),  literalCases(),     textFormCases(),        operatorCases(), variableCases(),
        indexingCases(), controlFlowCases(), expressionErrorCases(), builtinCases(),  entryFunctionCases(),
        gsubCases(),    reportCases(),      limitCases(),
    };
    return groups;
}

std::string report(const std::string& message, int line, const std::string& token,
                   const std::string& lineText) {
    size_t caret = lineText.size();
    // The first occurrence counts: for random(1, 2, 3) and the token "," the caret goes to offset
    // 8, not to the second comma. Without a match it stays at the line's end.
    if (!token.empty() && token != "EOF" && lineText.find(token) != std::string::npos)
        caret = lineText.find(token);
    std::string r = "CorvelScript error: " + message + "\n  at line " + std::to_string(line);
    if (!token.empty()) r += ", near token '" + token + "'";
    r += "\n  " + lineText + "\n  " + std::string(caret, ' ') + "^";
    // The caret covers the token's first character, so a token of three gets two tildes. A token
    // that was not placed fails the length test, since the caret is already at the line's end.
    if (token.size() > 1 && caret + token.size() <= lineText.size()) r += std::string(token.size() - 1, '~');
    return r + "\n  hint: check spelling, operators, parentheses, and quote matching\n";
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The f prefix keeps the float 5.0 (f5) apart from the integer 5. Sorting the keys makes the text
// independent of the order in which pairs visits them.
const char* const describeLua = R"lua(
local function describe(v)
  local t = type(v)
  if t == "nil" then return "nil" end
  if t == "boolean" then return tostring(v) end
  if t == "number" then
    if math.type(v) == "integer" then return string.format("%d", v) end
    return "f" .. string.format("%.9g", v)
  end
  if t == "string" then return string.format("%q", v) end
  if t == "table" then
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b)
      if type(a) == type(b) then return a < b end
      return type(a) == "number"
    end)
    local parts = {}
    for _, k in ipairs(keys) do
      local name = type(k) == "number" and ("[" .. string.format("%d", k) .. "]") or tostring(k)
      parts[#parts + 1] = name .. "=" .. describe(v[k])
    end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  return t
end
return describe
)lua";

}  // namespace corvel_corpus
