# The plug-in. juce_add_plugin makes the shared-code static library `OxaQuor`, which holds
# JUCE and every source of ours; the format wrappers, tools, tests and benchmarks link it,
# so nothing is compiled twice.

if(APPLE)
    set(QUOR_FORMATS AU VST3 Standalone)
elseif(QUOR_SANITIZED_BUILD)
    set(QUOR_FORMATS Standalone) # no host has a sanitizer runtime to load bundles with
else()
    set(QUOR_FORMATS VST3 LV2 Standalone)
endif()

set(QUOR_LV2_URI "https://oxa.audio/plugins/quor")

juce_add_plugin(OxaQuor
    PRODUCT_NAME "OXA QUOR"
    PLUGIN_NAME "OXA QUOR"
    DESCRIPTION "4-operator FM synthesizer"
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "OXA"
    COMPANY_WEBSITE "https://oxa.audio"
    BUNDLE_ID "audio.oxa.quor"
    PLUGIN_MANUFACTURER_CODE Oxas
    PLUGIN_CODE Qur4
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    AU_EXPORT_PREFIX OXA_QUORAU
    AU_MAIN_TYPE kAudioUnitType_MusicDevice
    VST3_CATEGORIES Instrument Synth
    LV2URI "${QUOR_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${QUOR_FORMATS})

set(QUOR_ENGINE_SOURCES
    source/engine/VoiceBank.cpp
    source/engine/VoiceRenderer.cpp
    source/engine/VectorKernels.cpp
    source/engine/RenderPath.cpp
    source/engine/DriveShaper.cpp
    source/engine/OutputStage.cpp)

set(QUOR_SOURCES
    ${QUOR_ENGINE_SOURCES}
    source/Parameters.cpp
    source/QuorVoice.cpp
    source/QuorSynth.cpp
    source/PluginProcessor.cpp
    source/Presets.cpp
    source/SavedState.cpp
    source/LabeledCombo.cpp
    source/PluginEditor.cpp
    source/ui/Theme.cpp
    source/ui/OxaLookAndFeel.cpp
    source/ui/LabeledKnob.cpp
    source/ui/MeterComponent.cpp)

target_sources(OxaQuor PRIVATE ${QUOR_SOURCES})
target_include_directories(OxaQuor PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")

# Configuration shared by every target that sees JUCE's headers (PUBLIC), so tests and tools
# are compiled against exactly the configuration the library was built with.
target_compile_definitions(OxaQuor
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_JACK=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        # Debug builds (the test build) route assertions through juce::Logger so tests can fail on them.
        $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

# Reproducible floating point: no fused multiply-add contraction, no fast-math.
target_compile_options(OxaQuor PUBLIC -ffp-contract=off -fno-fast-math)

target_link_libraries(OxaQuor
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_plugin_client
    PUBLIC
        juce::juce_recommended_config_flags)

if(QUOR_JUCE_NEEDS_SYSTEM_LIBS)
    target_link_libraries(OxaQuor PUBLIC ZLIB::ZLIB PNG::PNG JPEG::JPEG)
endif()

target_link_libraries(OxaQuor PUBLIC hwy::hwy)

# Warnings for our own code only; JUCE's sources compile in the same target.
set(QUOR_WARNING_FLAGS -Wall -Wextra -Wshadow -Wsign-conversion -Wunreachable-code)
set_source_files_properties(${QUOR_SOURCES} PROPERTIES COMPILE_OPTIONS "${QUOR_WARNING_FLAGS}")

function(quor_warnings target)
    target_compile_options(${target} PRIVATE ${QUOR_WARNING_FLAGS})
endfunction()

if(TARGET OxaQuor_LV2)
    # Debian's JUCE defines JucePlugin_LV2URI as the plug-in name before the LV2URI setting is read;
    # a name with a space is not an IRI and hosts would not list the plug-in.
    target_compile_definitions(OxaQuor PRIVATE JucePlugin_LV2URI="${QUOR_LV2_URI}")
    target_compile_definitions(OxaQuor_LV2 PRIVATE JucePlugin_LV2URI="${QUOR_LV2_URI}")
    # JUCE 7 writes the choice parameter's scale points as normalised values on a port whose range is
    # in plain units; rewrite them once the manifest helper has written the Turtle.
    add_custom_command(TARGET OxaQuor_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}"
            -DTTL_FILE=$<TARGET_FILE_DIR:OxaQuor_LV2>/dsp.ttl
            -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/FixLv2ScalePoints.cmake"
        VERBATIM)
endif()

# Links a tool, test or benchmark to the library and lets it see JUCE's headers exactly as the
# format wrappers do. Visibility (PRIVATE by default) is passed on to both.
function(quor_link_library target)
    set(visibility PRIVATE)
    if(ARGC GREATER 1)
        set(visibility ${ARGV1})
    endif()
    target_link_libraries(${target} ${visibility} OxaQuor)
    target_include_directories(${target} ${visibility} $<TARGET_PROPERTY:OxaQuor,INCLUDE_DIRECTORIES>)
endfunction()
