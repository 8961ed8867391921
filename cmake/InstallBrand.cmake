# The brand an install puts down, for the install rules of what differs between the brands (their
# tables, icon, help book, entries' names, manual pages). It is the build's (NORVANE_BRAND, set
# before this is included) unless NORVANE_INSTALL_BRAND in the environment names the other: the
# package configuration of each brand sets it, so that one build of the programs, which are the
# same for both, packs either brand.
if(DEFINED ENV{NORVANE_INSTALL_BRAND})
    set(NORVANE_BRAND "$ENV{NORVANE_INSTALL_BRAND}")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/BrandName.cmake")
