# Makes the Debian package afresh, twice: cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DOUT=dir
# -DOUT_AGAIN=dir2 -P make_package.cmake. Each folder is emptied first, so a package left from an
# earlier run can never stand in for one that failed; the second package, made from the same
# build, must have the same bytes as the first (the tests compare them).
foreach(out "${OUT}" "${OUT_AGAIN}")
  file(REMOVE_RECURSE "${out}")
  execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${out}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status})")
  endif()
endforeach()
