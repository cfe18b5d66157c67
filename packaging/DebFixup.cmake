# Run by cpack once the packages are built. CMake's Debian generator calls
# ldconfig from postinst and postrm of a package with shared libraries; Debian
# does it with the ldconfig trigger (libqdasaas1.triggers), so the two scripts
# are taken out of the packages that declare the trigger.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb --ctrl-tarfile ${deb} COMMAND tar -t
                  OUTPUT_VARIABLE control COMMAND_ERROR_IS_FATAL ANY)
  if(NOT control MATCHES "triggers")
    continue()
  endif()
  set(dir ${deb}.contents)
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND dpkg-deb -R ${deb} ${dir} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    file(READ ${dir}/DEBIAN/${script} text)
    string(REGEX REPLACE "#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]"
           "" rest "${text}")
    if(NOT rest STREQUAL "")
      message(FATAL_ERROR "${deb}: ${script} does more than call ldconfig:\n${text}")
    endif()
    file(REMOVE ${dir}/DEBIAN/${script})
  endforeach()
  set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
  if(NOT compression)
    set(compression gzip)
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Z${compression} -b ${dir} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${dir})
endforeach()
