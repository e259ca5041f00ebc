-- text-model.lua: the text generator on its synchronous path. Models of
-- several orders are trained from a text made here, saved by AI.generate
-- and by AI.saveModel, loaded back and saved again; text is generated only
-- from models whose every context has one successor, so that it does not
-- depend on the random draws.
dofile(Corvel.getPath() .. '../Resources/scripts/lib/prelude.lua')

-- About 20 000 characters of word salad from a fixed linear congruential
-- sequence, with line feeds, punctuation and bytes above 127.
local words = {'the', 'lantern', 'gate', 'of', 'ash', 'river', 'sleeps', 'and', 'wakes', 'über',
               'naïve', 'café', 'night', 'a', 'grid', 'falls', 'quietly', 'under', 'stars', 'Kōbe'}
local seed, parts = 12345, {}
while #table.concat(parts) < 20000 do
  seed = (seed * 1103515245 + 12345) % 2147483648
  parts[#parts + 1] = words[seed % #words + 1]
  parts[#parts + 1] = ({' ', ' ', ' ', ', ', '. ', '\n'})[(seed // 7) % 6 + 1]
end
local training = output('training.txt')
local f = assert(io.open(training, 'wb'))
f:write(table.concat(parts))
f:close()

for _, order in ipairs({1, 2, 3, 5}) do
  local file = output(string.format('model-order%d.txt', order))
  local _, model = AI.generate('the', training, false, false, nil, true, file, 0, nil, order)
  AI.saveModel(model, output(string.format('model-order%d-saved.txt', order)))
  AI.saveModel(AI.loadModel(file), output(string.format('model-order%d-reloaded.txt', order)))
end

-- Retraining adds the start text to the training text.
local _, retrained = AI.generate('a new line of its own\n', training, true, false, nil, false, nil, 0, nil, 3)
AI.saveModel(retrained, output('model-retrained.txt'))

-- One successor for every context: the text is fixed.
local chain = output('chain.txt')
f = assert(io.open(chain, 'wb'))
f:write('abcdefghijklmnopqrstuvwxyz0123456789')
f:close()
local text, model = AI.generate('abc', chain, false, false, nil, true, output('model-chain.txt'), 80, nil, 3)
print(text)
print(AI.generateText('mno', model, 40, nil, 3))
print('done')
