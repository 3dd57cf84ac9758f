# The layers as the compiler keeps them. Which folder may include which is read from
# scripts/check-includes, so that the build and the include check hold one list. Each target that
# is built from a layer's sources gets an include view of its own: a folder in the build tree that
# holds one link per folder the layer may include, itself among them. The view is the target's
# only include path (the repository's root is on none), so `#include "notifier/program_flow.h"`
# in console/ is not found and the file fails to compile.
#
# Included by the top-level CMakeLists.txt and by the test that proves a crossing include fails to
# compile (testing/layers_fixture/fence); both build from ${PROJECT_SOURCE_DIR}.

set(PELLOW_LAYER_TABLE ${CMAKE_CURRENT_LIST_DIR}/../scripts/check-includes)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELLOW_LAYER_TABLE})
file(STRINGS ${PELLOW_LAYER_TABLE} pellow_rows REGEX "^  \\[[a-z._]+\\]=\"[a-z ]*\"$")
if(NOT pellow_rows)
  message(FATAL_ERROR "no rows of layers found in ${PELLOW_LAYER_TABLE}")
endif()
foreach(row IN LISTS pellow_rows)
  string(REGEX REPLACE "^  \\[([a-z._]+)\\]=\"([a-z ]*)\"$" "\\1" layer "${row}")
  string(REGEX REPLACE "^  \\[([a-z._]+)\\]=\"([a-z ]*)\"$" "\\2" may "${row}")
  separate_arguments(may UNIX_COMMAND "${may}")
  set(PELLOW_MAY_${layer} ${may})
  list(APPEND PELLOW_LAYERS ${layer})
endforeach()

# Gives `target` the include view of `layer` (a folder, or main.cpp): the layer's own folder,
# the folders its row of the layers allows and the `extra` folders after it (tests:
# testing/).
function(pellow_sees target layer)
  if(NOT layer IN_LIST PELLOW_LAYERS)
    message(FATAL_ERROR "${layer} has no row in ${PELLOW_LAYER_TABLE}")
  endif()
  set(folders ${PELLOW_MAY_${layer}} ${ARGN})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${layer})
    list(APPEND folders ${layer})
  endif()
  list(REMOVE_DUPLICATES folders)
  set(view ${CMAKE_BINARY_DIR}/include_views/${target})
  file(MAKE_DIRECTORY ${view})
  # A link left from an earlier row of the layers would let a removed edge compile: only the
  # listed stay.
  file(GLOB present LIST_DIRECTORIES true RELATIVE ${view} ${view}/*)
  foreach(name IN LISTS present)
    if(NOT name IN_LIST folders)
      file(REMOVE ${view}/${name})
    endif()
  endforeach()
  foreach(folder IN LISTS folders)
    if(NOT EXISTS ${view}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()

# The library of one layer, pellow_<folder>: its sources but the tests, its include view, and
# the libraries of the layers its row allows.
function(pellow_layer folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  add_library(pellow_${folder} STATIC ${sources})
  pellow_sees(pellow_${folder} ${folder})
  foreach(below IN LISTS PELLOW_MAY_${folder})
    target_link_libraries(pellow_${folder} PUBLIC pellow_${below})
  endforeach()
  target_link_libraries(pellow_${folder} PUBLIC ${ARGN})
endfunction()
