// window_title.hpp: the title store every backend keeps: the last title
// given to Metal.spawnWindow or Metal.setTitle, which outlives the window,
// and Metal.getTitle, which reads it.
#pragma once

#include <optional>
#include <string>

// None before the first spawnWindow or setTitle.
extern std::optional<std::string> windowTitle;
