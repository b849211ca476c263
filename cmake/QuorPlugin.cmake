# The plug-in. juce_add_plugin makes the shared-code static library `OxaQuor`, which holds the
# adapter between host and engine, the parameters, programs and state, the editor, and the JUCE
# modules the engine does not compile; the format wrappers, tools, tests and benchmarks link
# it, so nothing is compiled twice.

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

# The parameter table on its own (IDs, ranges, defaults, texts and the framework's range
# arithmetic) and the factory bank, for the plug-in and for whatever renders without a plug-in
# instance.
add_library(quor_parameters STATIC source/ParameterTable.cpp source/Presets.cpp)
set_target_properties(quor_parameters PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(quor_parameters PUBLIC quor_engine)
set_source_files_properties(source/ParameterTable.cpp source/Presets.cpp PROPERTIES COMPILE_OPTIONS "${QUOR_WARNING_FLAGS}")

set(QUOR_SOURCES
    source/VoiceParams.cpp
    source/Parameters.cpp
    source/QuorVoice.cpp
    source/QuorSynth.cpp
    source/PluginProcessor.cpp
    source/SavedState.cpp
    source/oversampling/Oversampler.cpp
    source/LabeledCombo.cpp
    source/PluginEditor.cpp
    source/ui/Theme.cpp
    source/ui/OxaLookAndFeel.cpp
    source/ui/LabeledKnob.cpp
    source/ui/MeterComponent.cpp)

target_sources(OxaQuor PRIVATE ${QUOR_SOURCES})
target_include_directories(OxaQuor PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")

# Configuration shared by every target that sees JUCE's headers (PUBLIC), so tests and tools
# are compiled against exactly the configuration the library was built with; the engine brings
# QUOR_JUCE_CONFIG and the exact floating point.
target_compile_definitions(OxaQuor
    PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_JACK=1)

target_link_libraries(OxaQuor
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_plugin_client
        juce::juce_dsp
    PUBLIC
        quor_parameters
        quor_engine)

# JUCE's core and audio basics come compiled from the engine: here they are headers only.
foreach(_quor_module juce_core juce_audio_basics)
    get_target_property(_quor_module_sources ${_quor_module} INTERFACE_JUCE_MODULE_SOURCES)
    set_source_files_properties(${_quor_module_sources} TARGET_DIRECTORY OxaQuor PROPERTIES HEADER_FILE_ONLY ON)
endforeach()

if(QUOR_JUCE_NEEDS_SYSTEM_LIBS)
    target_link_libraries(OxaQuor PUBLIC PNG::PNG JPEG::JPEG)
endif()

set_source_files_properties(${QUOR_SOURCES} PROPERTIES COMPILE_OPTIONS "${QUOR_WARNING_FLAGS}")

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
