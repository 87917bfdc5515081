# Makes the Debian package afresh: cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DOUT=dir -P
# make_package.cmake. The folder is emptied first, so a package left from an earlier run can
# never stand in for one that failed.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status})")
endif()
