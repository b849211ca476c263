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
