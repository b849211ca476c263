#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// OXA QUOR loaded the way a DAW loads it: from its bundle, through the format manager, with
// nothing of the plug-in's own code in this process.
namespace host
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format format);

// The format's name in test names and failure messages.
inline void PrintTo (Format format, std::ostream* out)
{
    *out << formatName (format);
}

// Where the plug-in is looked for. Defaults to the bundles in the build tree; the environment
// variables QUOR_HOST_VST3 (a .vst3 bundle) and QUOR_HOST_LV2_PATH (a folder of LV2 bundles)
// point the host elsewhere, at an installed package for example.
juce::File vst3Bundle();
juce::File lv2Folder();

// The plug-in's description as the format reports it, or an error.
struct Found
{
    std::unique_ptr<juce::PluginDescription> description;
    juce::String error;
};

class Host
{
public:
    Host();

    Found find (Format format);

    // A new instance, prepared for nothing yet; null with a reason in error.
    std::unique_ptr<juce::AudioPluginInstance>
        load (Format format, double sampleRate, int blockSize, juce::String& error);

private:
    juce::AudioPluginFormatManager formats;
    juce::AudioPluginFormat* formatFor (Format format);
};

struct TimedEvent
{
    int sample;
    juce::MidiMessage message;
};

// prepareToPlay (on this, the message thread), then processBlock on an audio thread from sample 0
// in blocks of blockSize, each event at its own sample, then releaseResources; the blocks joined
// into one buffer with the plug-in's output channels. beforeBlock, if given, runs on the audio
// thread before each block with the block's first sample.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin,
                                 const std::vector<TimedEvent>& events,
                                 int numSamples,
                                 int blockSize,
                                 double sampleRate,
                                 const std::function<void (int)>& beforeBlock = {});

// Runs this (the message) thread's loop for a while, as a DAW's would between steps: JUCE's VST3
// host passes the plug-in's reported changes on from a 60 Hz timer.
void runMessageLoop (int milliseconds = 100);

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name);

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin);
void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

// A WAV file's samples as written (quor-render's and a DAW's bounces); empty if unreadable.
juce::AudioBuffer<float> readWav (const juce::File& file);
} // namespace host
