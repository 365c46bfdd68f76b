# Part of `cmake --install`: where CPack installs for the Debian package, which sets
# TARNWICK_DEBIAN_LAYOUT, the manual page is compressed as Debian keeps them, and the copyright
# file and the changelog (compressed likewise) go into the package's documents. A plain install
# keeps the page as it is.
if(NOT TARNWICK_DEBIAN_LAYOUT)
  return()
endif()

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
function(compress file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

compress(${root}/${TARNWICK_MAN_PAGE})
# file(INSTALL) puts DESTDIR before the destination itself.
file(INSTALL ${TARNWICK_DOC_SOURCE_DIR}/copyright ${TARNWICK_DOC_SOURCE_DIR}/changelog
     DESTINATION ${CMAKE_INSTALL_PREFIX}/${TARNWICK_PACKAGE_DOC_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress(${root}/${TARNWICK_PACKAGE_DOC_DIR}/changelog)
