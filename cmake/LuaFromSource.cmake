# Lua 5.4 built from its source tree as C++, where no package has Lua's C++
# build (macOS): CORVEL_LUA_SOURCE_DIR is the unpacked release (the folder
# holding src/). It gives what the Debian packages give elsewhere:
#   - PkgConfig::LUA, the library, for the build's architecture, in which a
#     Lua error unwinds C++ frames (it is thrown, not longjmp'd);
#   - LUAC, the chunk compiler, for the build machine's own architecture:
#     it runs during the build, also when the build is for another one.
# The sources are copied into the build folder with luaconf.h changed as
# Debian changes it, so that the C API keeps C linkage under C++ and lua.hpp
# (which wraps the headers in extern "C") matches the library.
set(lua_src ${CORVEL_LUA_SOURCE_DIR}/src)
if(NOT EXISTS ${lua_src}/lua.h OR NOT EXISTS ${lua_src}/luaconf.h)
  message(FATAL_ERROR "CORVEL_LUA_SOURCE_DIR=${CORVEL_LUA_SOURCE_DIR} holds no Lua source tree (src/lua.h)")
endif()
file(STRINGS ${lua_src}/lua.h lua_version_line REGEX "^#define LUA_VERSION_MINOR")
if(NOT lua_version_line MATCHES "\"4\"")
  message(FATAL_ERROR "CORVEL_LUA_SOURCE_DIR: Lua 5.4 is needed (${lua_version_line})")
endif()

set(lua_copy ${CMAKE_BINARY_DIR}/lua-cxx)
file(GLOB lua_files ${lua_src}/*.c ${lua_src}/*.h ${lua_src}/*.hpp)
file(COPY ${lua_files} DESTINATION ${lua_copy})
file(READ ${lua_src}/luaconf.h luaconf)
string(REGEX REPLACE "\n#define LUA_API[ \t]+extern\n"
       "\n#ifdef __cplusplus\n#define LUA_API extern \"C\"\n#else\n#define LUA_API extern\n#endif\n"
       luaconf_cxx "${luaconf}")
if(luaconf_cxx STREQUAL luaconf)
  message(FATAL_ERROR "CORVEL_LUA_SOURCE_DIR: luaconf.h has no plain '#define LUA_API extern' to give C linkage")
endif()
file(WRITE ${lua_copy}/luaconf.h "${luaconf_cxx}")

file(GLOB lua_core ${lua_copy}/*.c)
list(REMOVE_ITEM lua_core ${lua_copy}/lua.c ${lua_copy}/luac.c)
set_source_files_properties(${lua_core} ${lua_copy}/luac.c PROPERTIES LANGUAGE CXX)
# As Lua's own makefile builds it: the 5.3 compatibility functions, and the
# system's dynamic loader for native modules.
set(lua_definitions LUA_COMPAT_5_3)
if(APPLE)
  list(APPEND lua_definitions LUA_USE_MACOSX)
elseif(UNIX)
  list(APPEND lua_definitions LUA_USE_LINUX)
endif()

add_library(corvel_lua STATIC ${lua_core})
target_compile_definitions(corvel_lua PRIVATE ${lua_definitions})
# Lua's code is not held to the engine's warnings.
target_compile_options(corvel_lua PRIVATE -w)
target_include_directories(corvel_lua SYSTEM PUBLIC ${lua_copy})
target_link_libraries(corvel_lua PUBLIC ${CMAKE_DL_LIBS} m)
add_library(PkgConfig::LUA ALIAS corvel_lua)

add_executable(corvel_luac ${lua_copy}/luac.c ${lua_core})
target_compile_definitions(corvel_luac PRIVATE ${lua_definitions})
target_compile_options(corvel_luac PRIVATE -w)
target_link_libraries(corvel_luac PRIVATE ${CMAKE_DL_LIBS} m)
corvel_build_machine_tool(corvel_luac)
set(LUAC corvel_luac)
