# Puts down one brand's help book: <destination>/<Brand>Help with the front page made from
# index.html.in and the brand's pages as they are kept in the folder of its name here. The install
# runs it for the built brand; the packaging check runs it for each brand, so that both books are
# checked against the pages the programs open.
#   NORVANE_BRAND       "norvane" or "tessary"
#   NORVANE_BRAND_NAME  the brand's shown name ("Norvane", "Tessary")
#   HELP_DESTINATION    the folder that receives the book
# The files put down are added to CMAKE_INSTALL_MANIFEST_FILES.

cmake_policy(VERSION 3.25)
set(help_sources "${CMAKE_CURRENT_LIST_DIR}")
set(book "${HELP_DESTINATION}/${NORVANE_BRAND_NAME}Help")
string(LENGTH "${HELP_DESTINATION}" destination_length)

# The folders are made with the installing user's umask: an installed one is readable by all, as
# is an installed file.
macro(norvane_install_help_page source name)
    set(installed "${book}/${name}")
    message(STATUS "Installing: ${installed}")
    configure_file("${source}" "${installed}" @ONLY)
    file(CHMOD "${installed}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    get_filename_component(folder "${installed}" DIRECTORY)
    string(LENGTH "${folder}" folder_length)
    while(folder_length GREATER destination_length)
        file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                           WORLD_READ WORLD_EXECUTE)
        get_filename_component(folder "${folder}" DIRECTORY)
        string(LENGTH "${folder}" folder_length)
    endwhile()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
endmacro()

norvane_install_help_page("${help_sources}/index.html.in" index.html)
file(GLOB_RECURSE pages RELATIVE "${help_sources}/${NORVANE_BRAND}" "${help_sources}/${NORVANE_BRAND}/*")
foreach(page IN LISTS pages)
    norvane_install_help_page("${help_sources}/${NORVANE_BRAND}/${page}" "${page}")
endforeach()
