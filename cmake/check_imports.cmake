# Fails when a shipped binary imports a DLL that is not part of Windows.
# cmake -DOBJDUMP=<objdump> -DFILES=<a;b;...> -P check_imports.cmake
#
# A game must start on a clean machine: the C++ runtime, zlib and every image,
# sound and font library are linked in, so only system DLLs may be imported.
cmake_minimum_required(VERSION 3.25)
set(system_dlls
  kernel32 user32 gdi32 advapi32 shell32 shlwapi ole32 oleaut32 comdlg32 comctl32 winmm bcrypt ws2_32
  opengl32 msvcrt dbghelp version imm32 dwmapi setupapi hid xinput1_4 dsound)

if(NOT OBJDUMP OR NOT FILES)
  message(FATAL_ERROR "check_imports: OBJDUMP and FILES are required")
endif()
set(failures "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    string(APPEND failures "\n  ${file}: missing")
    continue()
  endif()
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE result ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n  ${file}: objdump failed: ${err}")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
  if(NOT names)
    # Every Windows binary imports kernel32 at least; no names means a bad dump.
    string(APPEND failures "\n  ${file}: no imports found in the objdump output")
    continue()
  endif()
  foreach(entry IN LISTS names)
    string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    string(REGEX REPLACE "\\.dll$" "" stem "${lower}")
    # The universal C runtime's API sets are part of Windows 10 and later.
    if(stem IN_LIST system_dlls OR stem MATCHES "^api-ms-win-")
      continue()
    endif()
    get_filename_component(shown "${file}" NAME)
    string(APPEND failures "\n  ${shown} imports ${dll}, which is not a system DLL")
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Shipped binaries need DLLs a clean Windows machine does not have:${failures}")
endif()
list(LENGTH FILES count)
message(STATUS "${count} binaries import only system DLLs")
