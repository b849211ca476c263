# The hardening Debian builds its packages with, for what ships (Release): checked buffer
# functions, and relocations resolved at load and then made read-only.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUOR_SANITIZE)
    add_compile_definitions(_FORTIFY_SOURCE=2)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
