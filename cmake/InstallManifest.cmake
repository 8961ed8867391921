# The install manifest (cmake/WriteInstallManifest.cmake.in): included last, so that its rule runs
# after every other install rule. Its first half, which notes the folders there before the
# install, is cmake/InstallFoldersBefore.cmake, included before every other install rule.
configure_file(${CMAKE_CURRENT_LIST_DIR}/WriteInstallManifest.cmake.in
               ${PROJECT_BINARY_DIR}/WriteInstallManifest.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/WriteInstallManifest.cmake)
