-- runes.lua: the fixed rune lettering that Corvel.translateRunes writes.
-- Each pair is a plain text and what it becomes; the passes run in this
-- order over the output of the earlier ones, so the order is part of the
-- lettering ("KA" first becomes "«A", whose "A" a later pass turns into a
-- grave accent). No pattern holds a pattern-special character and no
-- replacement a "%", so every pass is a plain replace-all.
--
-- Defines for text.lua: rune_pairs(), a chunk local that returns a new
-- list of the pairs.
-- Uses nothing from the other files. Writes no globals.

local function rune_pairs()
  return {
  {"<month01>", "#"}, {"<month02>", "$"}, {"<month03>", "+"}, {"<month04>", "\u{B1}"}, {"<month05>", "\u{B2}"}, {"<month06>", "\u{B3}"},
  {"<month07>", "\u{B4}"}, {"<month08>", "\u{B5}"}, {"<month09>", "\u{B6}"}, {"<month10>", "\u{B7}"}, {"<month11>", "\u{B9}"}, {"<month12>", "\u{BA}"},
  {"<month13>", "<"}, {"<month14>", "="}, {"<month15>", ">"}, {"<month16>", "\u{AE}"}, {"<month17>", "["}, {"<month18>", "\\\\"},
  {"<month19>", "]"}, {"<month20>", "^"}, {"<month21>", "_"}, {"<month22>", "{"}, {"<month23>", "|"}, {"<month24>", "}"},
  {"<month25>", "\u{A2}"}, {"<month26>", "\u{A3}"}, {"<month27>", "`"}, {"<month28>", "\u{A5}"}, {"<month29>", "\u{A6}"}, {"<month30>", "\u{A8}"},
  {"<eramark>", "\u{AC}"}, {"<azmyriamark>", "\u{BC}"}, {"\"", "\\\""}, {"'", "\\'"}, {"KN", "N"}, {"kn", "n"},
  {"Kn", "n"}, {"KN", "N"}, {"QU", "KW"}, {"qu", "kw"}, {"Qw", "Kw"}, {"qW", "kW"},
  {"KA", "\u{AB}A"}, {"ka", "\u{AB}a"}, {"Ka", "\u{AB}a"}, {"kA", "\u{AB}A"}, {"KE", "\u{AB}E"}, {"ke", "\u{AB}e"},
  {"Ke", "\u{AB}e"}, {"kE", "\u{AB}E"}, {"KI", "\u{AB}I"}, {"ki", "\u{AB}i"}, {"Ki", "\u{AB}i"}, {"kI", "\u{AB}I"},
  {"KO", "\u{AB}O"}, {"ko", "\u{AB}o"}, {"Ko", "\u{AB}o"}, {"kO", "\u{AB}O"}, {"KU", "\u{AB}U"}, {"ku", "\u{AB}u"},
  {"Ku", "\u{AB}u"}, {"kU", "\u{AB}U"}, {"KW", "\u{AB}W"}, {"kw", "\u{AB}w"}, {"Kw", "\u{AB}w"}, {"kW", "\u{AB}W"},
  {"KY", "\u{AB}Y"}, {"ky", "\u{AB}y"}, {"Ky", "\u{AB}y"}, {"kY", "\u{AB}Y"}, {"TH", "+"}, {"th", "+"},
  {"Th", "+"}, {"tH", "+"}, {"W", "\u{B5}"}, {"w", "\u{B5}"}, {"UU", "\u{B5}"}, {"uu", "\u{B5}"},
  {"Uu", "\u{B5}"}, {"uU", "\u{B5}"}, {" I ", " \u{B9}\u{AB} "}, {" i ", " `\u{AB} "}, {"ue", "<"}, {"UE", "<"},
  {"Ue", "<"}, {"uE", "<"}, {"ew", "<"}, {"EW", "<"}, {"Ew", "<"}, {"eW", "<"},
  {"NG", "{"}, {"ng", "{"}, {"Ng", "{"}, {"nG", "{"}, {"OO", "|"}, {"oo", "|"},
  {"Oo", "|"}, {"oO", "|"}, {"AH", "\u{A2}"}, {"ah", "\u{A2}"}, {"Ah", "\u{A2}"}, {"aH", "\u{A2}"},
  {"EA", "\u{A3}"}, {"ea", "\u{A4}"}, {"Ea", "\u{A3}"}, {"eA", "\u{A3}"}, {"GG", "\u{A6}"}, {"gg", "\u{A6}"},
  {"Gg", "\u{A6}"}, {"gG", "\u{A6}"}, {"ST", "\u{A8}"}, {"st", "\u{A9}"}, {"St", "\u{A8}"}, {"sT", "\u{A8}"},
  {"II", "\u{AA}"}, {"ii", "\u{AA}"}, {"Ii", "\u{AA}"}, {"iI", "\u{AA}"}, {"CK", "C"}, {"ck", "c"},
  {"Ck", "C"}, {"cK", "c"}, {"F", "#"}, {"f", "#"}, {"U", "$"}, {"u", "\u{B0}"},
  {"O", "\u{B1}"}, {"o", "\u{B1}"}, {"R", "\u{B2}"}, {"r", "\u{B2}"}, {"C", "\u{B3}"}, {"c", "\u{B3}"},
  {"G", "\u{B4}"}, {"g", "\u{B4}"}, {"H", "\u{B6}"}, {"h", "\u{B6}"}, {"N", "\u{B7}"}, {"n", "\u{B7}"},
  {"I", "\u{B9}"}, {"i", "\u{B9}"}, {"J", "\u{BA}"}, {"j", "\u{BB}"}, {"P", "="}, {"p", "="},
  {"X", ">"}, {"x", ">"}, {"S", "@"}, {"s", "@"}, {"Z", "\u{AE}"}, {"z", "\u{AE}"},
  {"T", "["}, {"t", "["}, {"B", "\\\\"}, {"b", "\\\\"}, {"E", "]"}, {"e", "]"},
  {"M", "^"}, {"m", "^"}, {"L", "_"}, {"l", "_"}, {"A", "`"}, {"a", "`"},
  {"D", "}"}, {"d", "}"}, {"K", "\u{A5}"}, {"k", "\u{A5}"}, {"Q", "\u{A7}"}, {"q", "\u{A7}"},
  {"V", "\u{B1}"}, {"v", "\u{B1}"}, {"Y", "~"}, {"y", "\u{A1}"}, {" ", "*"},
  }
end
