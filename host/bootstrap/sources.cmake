# The bootstrap's shared helper sources, in the order they are joined; each
# version's main file follows them.
set(CORVEL_BOOTSTRAP_HELPERS
  helpers.lua
)
