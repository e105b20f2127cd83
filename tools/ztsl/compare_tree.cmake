# cmake -DEXPECTED=DIR -DACTUAL=DIR -P compare_tree.cmake
# Every file under EXPECTED must exist under ACTUAL with the same bytes.
file(GLOB_RECURSE expected_files RELATIVE ${EXPECTED} ${EXPECTED}/*)
if(NOT expected_files)
  message(FATAL_ERROR "nothing to compare under ${EXPECTED}")
endif()
foreach(file ${expected_files})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED}/${file} ${ACTUAL}/${file} RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${ACTUAL}/${file} differs from ${EXPECTED}/${file}")
  endif()
endforeach()
message(STATUS "${ACTUAL}: every file as expected")
