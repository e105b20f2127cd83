# Helpers shared by the subsystem folders.

# zt_subsystem(NAME SOURCES... [WIN32 files...] [POSIX files...] [DEPS libs...]
#              [PUBLIC_HEADERS headers...])
# One static library per subsystem; *_win32.cpp only in the product build,
# *_posix.cpp only in the host build. Other subsystems, tools and examples may
# include only the PUBLIC_HEADERS; the include_boundaries test checks it.
function(zt_subsystem name)
  cmake_parse_arguments(Z "" "" "SOURCES;WIN32;POSIX;DEPS;PUBLIC_HEADERS" ${ARGN})
  list(JOIN Z_PUBLIC_HEADERS "\n" public_list)
  file(WRITE ${PROJECT_BINARY_DIR}/public_headers/${name}.txt "${public_list}\n")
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

# zt_unit_test(NAME SOURCES... DEPS libs...)
# A GoogleTest executable run by ctest: natively in the host build, under Wine
# (the cross-compiling emulator) in the win64 build.
function(zt_unit_test name)
  cmake_parse_arguments(Z "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  target_link_libraries(${name} PRIVATE zt_test_support ${Z_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# zt_delay_import(TARGET DLL_STEM)
# Links TARGET against DLL_STEM through a delay-load import library made from
# cmake/delay_imports/DLL_STEM.def: the DLL is loaded by the first call into
# it, not at process start, where every statically imported DLL costs time
# under Wine. The def lists the functions used; Windows builds only.
function(zt_delay_import target stem)
  set(def ${PROJECT_SOURCE_DIR}/cmake/delay_imports/${stem}.def)
  set(lib ${PROJECT_BINARY_DIR}/delay_imports/lib${stem}_delay.a)
  if(NOT TARGET zt_delay_${stem})
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/delay_imports
      COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-delaylib ${lib}
      DEPENDS ${def} VERBATIM)
    add_custom_target(zt_delay_${stem} DEPENDS ${lib})
  endif()
  add_dependencies(${target} zt_delay_${stem})
  target_link_libraries(${target} PUBLIC ${lib})
endfunction()
