# Installation and the Debian package (make package): the plug-in bundles where hosts look for
# them system-wide, the Standalone app as oxa-quor with its desktop entry, quor-render, and the
# Python module oxaquor with quor-dataset.

if(NOT TARGET OxaQuor_VST3 OR NOT TARGET OxaQuor_LV2 OR NOT TARGET OxaQuor_Standalone)
    return()
endif()

include(GNUInstallDirs)

set(_quor_artefacts "${CMAKE_BINARY_DIR}/OxaQuor_artefacts/$<CONFIG>")
set(_quor_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_quor_generated "${CMAKE_BINARY_DIR}/packaging")

# Manual pages (quor-render's from its own --help and --version) and the changelog, compressed
# as Debian's policy has them.
find_program(QUOR_HELP2MAN help2man REQUIRED)
add_custom_command(
    OUTPUT "${_quor_generated}/quor-render.1.gz" "${_quor_generated}/oxa-quor.1.gz" "${_quor_generated}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_quor_generated}"
    COMMAND "${QUOR_HELP2MAN}" --no-info --section 1 --output "${_quor_generated}/quor-render.1"
            --name "render MIDI files through the OXA QUOR synthesizer into WAV files" "$<TARGET_FILE:quor-render>"
    COMMAND gzip -9nf "${_quor_generated}/quor-render.1"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_quor_packaging}/oxa-quor.1" "${_quor_packaging}/changelog" "${_quor_generated}"
    COMMAND gzip -9nf "${_quor_generated}/oxa-quor.1" "${_quor_generated}/changelog"
    DEPENDS quor-render "${_quor_packaging}/oxa-quor.1" "${_quor_packaging}/changelog"
    VERBATIM)
set(_quor_man_pages "${_quor_generated}/quor-render.1.gz")
if(TARGET quor_python_engine)
    add_custom_command(
        OUTPUT "${_quor_generated}/quor-dataset.1.gz"
        COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${QUOR_PYTHON_BUILD_DIR}"
                "${QUOR_HELP2MAN}" --no-info --section 1 --output "${_quor_generated}/quor-dataset.1"
                --name "render, verify and describe datasets of OXA QUOR sounds" "${QUOR_DATASET_SCRIPT}"
        COMMAND gzip -9nf "${_quor_generated}/quor-dataset.1"
        DEPENDS quor_python_package "${QUOR_DATASET_SCRIPT}"
        VERBATIM)
    list(APPEND _quor_man_pages "${_quor_generated}/quor-dataset.1.gz")
endif()
add_custom_target(quor-man-pages ALL DEPENDS ${_quor_man_pages})

install(DIRECTORY "${_quor_artefacts}/VST3/OXA QUOR.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${_quor_artefacts}/LV2/OXA QUOR.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:OxaQuor_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME oxa-quor)
install(TARGETS quor-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${_quor_packaging}/oxa-quor.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${_quor_packaging}/audio.oxa.quor.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_quor_man_pages} "${_quor_generated}/oxa-quor.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The Python module where Debian keeps its own (/usr/lib/python3/dist-packages) and quor-dataset.
set(_quor_python_site lib/python3/dist-packages/oxaquor)
if(TARGET quor_python_engine)
    install(TARGETS quor_python_engine LIBRARY DESTINATION ${_quor_python_site})
    install(FILES ${QUOR_PYTHON_SOURCES} DESTINATION ${_quor_python_site})
    install(PROGRAMS "${QUOR_DATASET_SCRIPT}" DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES "${_quor_packaging}/copyright" "${_quor_generated}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/oxa-quor)

# Stripped as Debian strips them (CPack's own stripping leaves the bundles and the renamed app).
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(binary \"bin/oxa-quor\" \"bin/quor-render\" \"lib/vst3/OXA QUOR.vst3/Contents/x86_64-linux/OXA QUOR.so\"
                   \"lib/lv2/OXA QUOR.lv2/libOXA QUOR.so\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                                \"\${root}/\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(GLOB extensions \"\${root}/${_quor_python_site}/*.so\")
    foreach(extension \${extensions})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                                \"\${extension}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oxa-quor)
set(CPACK_PACKAGE_VENDOR OXA)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four-operator FM synthesizer (VST3, LV2, standalone)")
# Lines of at most 80 columns, as Debian's description format wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "OXA QUOR is a polyphonic four-operator FM synthesizer: sixteen voices, six\n\
algorithms, feedback, a linear envelope per operator, glide and pitch bend, an\n\
anti-aliased drive and six factory programs.\n\
.\n\
This package holds the VST3 and LV2 plug-ins, the standalone application\n\
(oxa-quor), quor-render, which renders MIDI files into WAV files, and the\n\
Python module oxaquor with quor-dataset, which render seeded datasets of\n\
sounds in one process or on a Dask cluster.")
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
if(TARGET quor_python_engine)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${QUOR_PYTHON_DEBIAN_DEPENDS}")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-distributed, python3-dask")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")

include(CPack)
