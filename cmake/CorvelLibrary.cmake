# corvel_library(name [libraries...]): a static library of every C++ source
# in the calling folder (and, on Apple, every Objective-C++ source), linked
# with Lua, threads and the libraries given.
function(corvel_library name)
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(APPLE)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.mm)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC PkgConfig::LUA Threads::Threads ${ARGN})
endfunction()

# corvel_build_machine_tool(target): a program the build runs (the chunk
# embedder, the Lua compiler) is made for the build machine's architecture,
# also in a macOS build for the other one.
function(corvel_build_machine_tool target)
  if(APPLE)
    set_target_properties(${target} PROPERTIES OSX_ARCHITECTURES ${CMAKE_HOST_SYSTEM_PROCESSOR})
  endif()
endfunction()
