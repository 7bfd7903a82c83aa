# tarvo_add_subfolders([EXCEPT <name>...])
#
# Adds every child folder of the current source folder that has a CMakeLists.txt, in name
# order, except the names listed. A subsystem made of one folder per component (acquisition/,
# tools/, tests/acquisition/, ...) calls it instead of listing its components.
function(tarvo_add_subfolders)
  cmake_parse_arguments(F "" "" "EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST F_EXCEPT)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
