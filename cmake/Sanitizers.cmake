# Sanitizer and fuzzing builds (make test-asan, make test-tsan, make fuzz). QUOR_SANITIZE is a
# -fsanitize list ("address,undefined" or "thread") applied to everything built here, JUCE
# included; QUOR_BUILD_FUZZERS adds libFuzzer's coverage (clang) and the fuzz targets.
#
# Such a build makes the Standalone app only: the VST3 and LV2 bundles would load into hosts (and
# JUCE's LV2 manifest helper) that have no sanitizer runtime. The host, DAW and package tests
# belong to the normal build.

set(QUOR_SANITIZE "" CACHE STRING "-fsanitize list for the whole build (address,undefined / thread)")
option(QUOR_BUILD_FUZZERS "Build the libFuzzer targets (clang)" OFF)

if(QUOR_SANITIZE)
    # -O1 after the Debug flags' -O0, as the sanitizers' documentation advises: stacks stay
    # readable (-O2 made the vector kernels slower still under ASan); JUCE's assertions stay on.
    add_compile_options(-fsanitize=${QUOR_SANITIZE} -fno-omit-frame-pointer -g -O1)
    add_link_options(-fsanitize=${QUOR_SANITIZE})
    if(QUOR_SANITIZE MATCHES "undefined")
        # Undefined behaviour ends the run instead of printing and going on.
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

if(QUOR_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "the fuzz targets need clang (libFuzzer): configure with CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(QUOR_SANITIZED_BUILD OFF)
if(QUOR_SANITIZE OR QUOR_BUILD_FUZZERS)
    set(QUOR_SANITIZED_BUILD ON)
endif()
