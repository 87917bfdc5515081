# Run by CPack in its staging tree, after the install and before the archive is made: every
# manual page there is compressed with gzip -9n (best compression, no name or time stamp), as
# Debian keeps them.
file(GLOB_RECURSE orbel_pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page ${orbel_pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${page}")
  endif()
endforeach()
