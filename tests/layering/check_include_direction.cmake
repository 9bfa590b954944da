# The include-direction check: compiles the two probes of the widgets' include set, one object
# each. The control (a ui/ header) must compile; the probe including app/main_window.h must fail
# because that header is not found, and for no other reason.
#   cmake -DBUILD_DIR=... -DCONTROL=<target> -DPROBE=<target> -DHEADER=app/main_window.h -P check_include_direction.cmake
foreach(var BUILD_DIR CONTROL PROBE HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${CONTROL}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The control probe (a widget including a ui/ header) does not compile:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROBE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "A widget including ${HEADER} compiled: the widgets' include folders reach app/.\n${output}")
endif()
string(REPLACE "." "\\." header_pattern "${HEADER}")
if(NOT output MATCHES "${header_pattern}: No such file or directory")
  message(FATAL_ERROR "The probe including ${HEADER} failed, but not because the header is missing:\n${output}")
endif()
message(STATUS "A widget cannot include ${HEADER}: the header is not found.")
