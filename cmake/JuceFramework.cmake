# Finds JUCE. Debian's juce-modules-source (7.0.5) is found without help; for a JUCE checkout,
# install it (cmake --install) and pass -DCMAKE_PREFIX_PATH=<prefix> or -DJUCE_DIR=<dir of JUCEConfig.cmake>.
find_package(JUCE CONFIG REQUIRED)
message(STATUS "JUCE ${JUCE_VERSION} from ${JUCE_DIR}")

# Debian's JUCE strips the bundled zlib/libpng/libjpeg and forces JUCE_INCLUDE_*_CODE to 0,
# but its CMake package does not link the system libraries in their place.
get_target_property(_quor_core_module_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
file(READ "${_quor_core_module_path}/juce_core/juce_core.h" _quor_juce_core_header)
string(FIND "${_quor_juce_core_header}" "#define JUCE_INCLUDE_ZLIB_CODE 0" _quor_forced_system_libs)
set(QUOR_JUCE_NEEDS_SYSTEM_LIBS OFF)
if(NOT _quor_forced_system_libs EQUAL -1)
    set(QUOR_JUCE_NEEDS_SYSTEM_LIBS ON)
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
endif()
unset(_quor_juce_core_header)

# Highway: portable SIMD with run-time dispatch, and its vector math (the voices' sine).
find_package(hwy REQUIRED)

find_package(Threads REQUIRED)

# JUCE's configuration, the same for every JUCE module this project compiles (the engine's core
# and audio basics, the plug-in's other modules): the code compiled in one place is called from
# the other.
set(QUOR_JUCE_CONFIG
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    # Debug builds (the test build) route assertions through juce::Logger so tests can fail on them.
    $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

# Reproducible floating point, as the sound's exactness needs it: no fused multiply-add
# contraction, no fast-math.
set(QUOR_EXACT_FLOATING_POINT -ffp-contract=off -fno-fast-math)

# Warnings for our own code only (JUCE's module sources compile in the same targets).
set(QUOR_WARNING_FLAGS -Wall -Wextra -Wshadow -Wsign-conversion -Wunreachable-code)

function(quor_warnings target)
    target_compile_options(${target} PRIVATE ${QUOR_WARNING_FLAGS})
endfunction()
