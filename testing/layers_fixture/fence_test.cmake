# Proves that the build keeps the layers: configures the tiny project in fence/ with pellow's
# layer rules, builds the console file that stays within its layer (it must compile, so that the
# next failure has no other cause) and the one that includes the notifier, which must fail to
# compile because the header is not found. Run by ctest as
#   cmake -DPELLOW_SOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=... -P fence_test.cmake
set(work ${WORK_DIR}/layers_fence)
file(REMOVE_RECURSE ${work})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/fence -B ${work} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DPELLOW_SOURCE_DIR=${PELLOW_SOURCE_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fence's project did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work} --target console_within
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "an include within the layer failed to compile:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work} --target console_crossing
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${work})
if(status EQUAL 0)
  message(FATAL_ERROR "console/ compiled with an include of notifier/:\n${out}")
endif()
if(NOT out MATCHES "notifier/alert_choice\\.h'?:? (No such file|file not found)")
  message(FATAL_ERROR "the crossing failed, but not for its include:\n${out}")
endif()
message(STATUS "an include that crosses a layer's line fails to compile")
