# quor-render: MIDI file in, WAV out, through the same engine. Its parts live in a small library
# so the tests can drive the very code path the command uses.
add_library(quor_render_core STATIC
    tools/render/DemoPhrase.cpp
    tools/render/MidiInput.cpp
    tools/render/OfflineRender.cpp
    tools/render/ParameterListing.cpp
    tools/render/ProgressBar.cpp
    tools/render/RenderOptions.cpp
    tools/render/StandardMidiFile.cpp
    tools/render/StateFile.cpp
    tools/render/WavFileSink.cpp)
target_include_directories(quor_render_core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tools/render")
quor_link_library(quor_render_core PUBLIC)
quor_warnings(quor_render_core)

add_executable(quor-render tools/render/main.cpp)
target_link_libraries(quor-render PRIVATE quor_render_core)
quor_warnings(quor-render)

# quor-snapshot: the editor painted into a PNG without a window, with pinned fonts.
set(QUOR_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Font directory pinned for snapshots and tests")

add_executable(quor-snapshot tools/snapshot/main.cpp)
target_link_libraries(quor-snapshot PRIVATE quor_render_core)
target_compile_definitions(quor-snapshot PRIVATE QUOR_FONT_DIR="${QUOR_FONT_DIR}")
quor_warnings(quor-snapshot)
