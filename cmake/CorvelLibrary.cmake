# corvel_library(name dir): a static library of every .cpp in dir. A folder
# whose sources have not landed yet gives an interface library, so the rest
# of the build links against the name all the same.
function(corvel_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC PkgConfig::LUA Threads::Threads ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE PkgConfig::LUA Threads::Threads ${ARGN})
  endif()
endfunction()
