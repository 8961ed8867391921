# The brand's shown name ("Norvane") from its lower-case name (NORVANE_BRAND, the name of its
# tables' folder and of its package). Read when configuring and again by the install rules, which
# may install the other brand (cmake/InstallBrand.cmake).
if(NOT NORVANE_BRAND MATCHES "^(norvane|tessary)$")
    message(FATAL_ERROR "The brand is norvane or tessary, not \"${NORVANE_BRAND}\"")
endif()
string(SUBSTRING "${NORVANE_BRAND}" 0 1 brand_initial)
string(SUBSTRING "${NORVANE_BRAND}" 1 -1 brand_rest)
string(TOUPPER "${brand_initial}" brand_initial)
set(NORVANE_BRAND_NAME "${brand_initial}${brand_rest}")
