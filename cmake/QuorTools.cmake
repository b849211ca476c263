# The command-line tools. What every tool shares — the option parser, the --set reader, the
# atomic file writer, the block-by-block render driver and the render-path switch — lives in
# quor_tool_support, which the tests and fuzzers use too; quor-render's own parts live in
# quor_render_core so the tests can drive the very code path the command uses.
add_library(quor_tool_support STATIC
    tools/common/AtomicFile.cpp
    tools/common/CommandLine.cpp
    tools/common/OfflineRender.cpp
    tools/common/RenderPathOption.cpp)
target_include_directories(quor_tool_support PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tools/common")
target_compile_definitions(quor_tool_support PRIVATE QUOR_VERSION="${PROJECT_VERSION}")
quor_link_library(quor_tool_support PUBLIC)
quor_warnings(quor_tool_support)

add_library(quor_render_core STATIC
    tools/render/DemoPhrase.cpp
    tools/render/MidiInput.cpp
    tools/render/ParameterListing.cpp
    tools/render/ProgressBar.cpp
    tools/render/RenderOptions.cpp
    tools/render/StandardMidiFile.cpp
    tools/render/StateFile.cpp
    tools/render/WavFileSink.cpp)
target_include_directories(quor_render_core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tools/render")
target_link_libraries(quor_render_core PUBLIC quor_tool_support)
quor_warnings(quor_render_core)

add_executable(quor-render tools/render/main.cpp)
target_link_libraries(quor-render PRIVATE quor_render_core)
quor_warnings(quor-render)

# quor-snapshot: the editor painted into a PNG without a window, with pinned fonts.
set(QUOR_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Font directory pinned for snapshots and tests")

add_executable(quor-snapshot tools/snapshot/main.cpp)
target_link_libraries(quor-snapshot PRIVATE quor_tool_support)
target_compile_definitions(quor-snapshot PRIVATE QUOR_FONT_DIR="${QUOR_FONT_DIR}")
quor_warnings(quor-snapshot)
