# Included before every other install rule, so that its rule runs first: notes which of the
# install's folders exist before it (cmake/InstallFoldersBefore.cmake.in), for the manifest's rule
# (cmake/InstallManifest.cmake) to name those the install made.
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallFoldersBefore.cmake.in
               ${PROJECT_BINARY_DIR}/InstallFoldersBefore.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/InstallFoldersBefore.cmake)
