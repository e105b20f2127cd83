# Helpers shared by the subsystem folders.

# zt_subsystem(NAME SOURCES... [WIN32 files...] [POSIX files...] [DEPS libs...])
# One static library per subsystem; *_win32.cpp only in the product build,
# *_posix.cpp only in the host build.
function(zt_subsystem name)
  cmake_parse_arguments(Z "" "" "SOURCES;WIN32;POSIX;DEPS" ${ARGN})
  set(srcs ${Z_SOURCES})
  if(ZT_WIN64)
    list(APPEND srcs ${Z_WIN32})
  else()
    list(APPEND srcs ${Z_POSIX})
  endif()
  add_library(zt_${name} STATIC ${srcs})
  target_include_directories(zt_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/include)
  target_link_libraries(zt_${name} PUBLIC ${Z_DEPS})
endfunction()

# The test runner for the build at hand: GoogleTest from the system (host) or
# from the cross-built prefix (win64).
function(zt_find_gtest)
  find_package(GTest REQUIRED)
endfunction()
