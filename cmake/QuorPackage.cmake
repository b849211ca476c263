# Installation and the Debian package (make package): the plug-in bundles where hosts look for
# them system-wide, the Standalone app as oxa-quor with its desktop entry, and quor-render.

if(NOT TARGET OxaQuor_VST3 OR NOT TARGET OxaQuor_LV2 OR NOT TARGET OxaQuor_Standalone)
    return()
endif()

include(GNUInstallDirs)

set(_quor_artefacts "${CMAKE_BINARY_DIR}/OxaQuor_artefacts/$<CONFIG>")

install(DIRECTORY "${_quor_artefacts}/VST3/OXA QUOR.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${_quor_artefacts}/LV2/OXA QUOR.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:OxaQuor_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME oxa-quor)
install(TARGETS quor-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${PROJECT_SOURCE_DIR}/packaging/oxa-quor.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oxa-quor)
set(CPACK_PACKAGE_VENDOR OXA)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "4-operator FM synthesizer (VST3, LV2 and Standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "OXA QUOR is a polyphonic four-operator FM synthesizer: sixteen voices, six algorithms, feedback,\n\
a linear envelope per operator, glide and pitch bend, an anti-aliased drive and six factory programs.\n\
This package holds the VST3 and LV2 plug-ins, the Standalone app (oxa-quor) and quor-render.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "OXA <quor@oxa.audio>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://oxa.audio")
# The libraries the binaries link, found by dpkg-shlibdeps; and what JUCE opens at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxinerama1, libxrandr2, libxcursor1, libxrender1, libfontconfig1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")

include(CPack)
