# quor-render: MIDI file in, WAV out, through the same engine. Its parts live in a small library
# so the tests can drive the very code path the command uses.
add_library(quor_render_core STATIC
    tools/render/DemoPhrase.cpp
    tools/render/MidiInput.cpp
    tools/render/OfflineRender.cpp
    tools/render/ParameterListing.cpp
    tools/render/ProgressBar.cpp
    tools/render/RenderOptions.cpp
    tools/render/StateFile.cpp
    tools/render/WavFileSink.cpp)
target_include_directories(quor_render_core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tools/render")
quor_link_library(quor_render_core PUBLIC)
quor_warnings(quor_render_core)

add_executable(quor-render tools/render/main.cpp)
target_link_libraries(quor-render PRIVATE quor_render_core)
quor_warnings(quor-render)
