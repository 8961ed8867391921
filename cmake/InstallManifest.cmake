# The install manifest: every file the install put in place, as installed (without DESTDIR), the
# manifest itself included, below the prefix of this install (the helper reads it where the build's
# prefix puts it). The uninstall helper removes only what it lists. Included last, so that its rule
# runs after every other install rule.
install(CODE "
    set(manifest \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/norvane/install-manifest.txt\")
    set(staged \"\$ENV{DESTDIR}\${manifest}\")
    set(lines \"\")
    foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
            string(FIND \"\${installed}\" \"\$ENV{DESTDIR}\" at)
            if(at EQUAL 0)
                string(LENGTH \"\$ENV{DESTDIR}\" length)
                string(SUBSTRING \"\${installed}\" \${length} -1 installed)
            endif()
        endif()
        if(NOT installed STREQUAL manifest)
            string(APPEND lines \"\${installed}\\n\")
        endif()
    endforeach()
    string(APPEND lines \"\${manifest}\\n\")
    message(STATUS \"Installing: \${staged}\")
    file(WRITE \"\${staged}\" \"\${lines}\")
    file(CHMOD \"\${staged}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${staged}\")
")
