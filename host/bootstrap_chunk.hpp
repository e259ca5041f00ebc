// bootstrap_chunk.hpp: the precompiled, stripped Lua bootstrap chunk that the
// build embeds in the program's data.
#pragma once

#include <cstddef>

extern const unsigned char luac_out[];
extern const size_t luac_out_len;
