# The release packages, made by the build target `package` in both trees and checked
# (release_packages.sh). Registered in the Windows build, which the README's test command makes
# after the native one: the zip needs this tree, the Debian package the native tree.
add_test(NAME install.ReleasePackages
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/release_packages.sh ${CMAKE_COMMAND}
                 ${PROJECT_BINARY_DIR} ${TARNWICK_NATIVE_BUILD_DIR} ${PROJECT_SOURCE_DIR}
                 ${PROJECT_VERSION})
set_tests_properties(install.ReleasePackages PROPERTIES TIMEOUT 900)
