# The release a user downloads, made by the build target `package` (CPack): in the Windows build
# tarnwick-VERSION-win32.zip, one folder holding Tarnwick.exe, our QuickTime.qts, README.txt
# (the Windows program's own text, doc/windows_readme.txt) and COPYRIGHT.txt (the copyright file,
# which states the licence), both with Windows line ends; natively a Debian package with the tool, its manual page,
# the copyright file and the changelog. Included last by the top CMakeLists.txt, after every
# target exists.
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "the Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <dev@tarnwick.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rescues the frames of a damaged QuickTime movie")
# The package's description: lines of at most 80 characters, as Debian's are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tarnwick scans the raw bytes of a QuickTime movie whose index is gone (a\n"
       "camera that stopped mid-take, a program that crashed while writing) for the\n"
       "complete Vellix frames and the sound between them, and writes a new movie\n"
       "beside it that refers to them or, with --self-contained, holds copies of\n"
       "them. The damaged file is only ever read.")
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win32)
  # The tool finds QuickTime.qts through QuickTime's own search, never beside itself: README.txt
  # says where to put it.
  install(FILES $<TARGET_FILE:quicktime_qts> DESTINATION .)
  set(windows_readme ${PROJECT_BINARY_DIR}/README.txt)
  file(GENERATE OUTPUT ${windows_readme} INPUT ${PROJECT_SOURCE_DIR}/doc/windows_readme.txt
       NEWLINE_STYLE CRLF)
  set(windows_copyright ${PROJECT_BINARY_DIR}/COPYRIGHT.txt)
  file(GENERATE OUTPUT ${windows_copyright} INPUT ${PROJECT_SOURCE_DIR}/doc/copyright
       NEWLINE_STYLE CRLF)
  install(FILES ${windows_readme} ${windows_copyright} DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  # Debian's layout asks for what a plain install leaves out: a compressed manual page, the
  # copyright file and the changelog (doc/debian_files.cmake).
  set(CPACK_CUSTOM_INSTALL_VARIABLES TARNWICK_DEBIAN_LAYOUT=ON)
endif()

include(CPack)
