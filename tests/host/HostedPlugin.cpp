/*
 * Loads the plug-in through JUCE's format manager, from the VST3 bundle path or by scanning an LV2
 * folder and asking for the URI, and drives it as a host would. find resolves the format and
 * returns a description or an error; load turns that description into an instance. render prepares
 * the plug-in on the calling thread, processes blocks on a second thread with events placed at
 * their samples, and joins the blocks into one buffer. The other helpers run the message loop,
 * look up parameters by name, save and restore state, and read WAV files.
 */
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace host
{
namespace
{
    juce::File fromEnvironment (const char* variable, const juce::File& fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
        // An empty variable counts as unset, so the fallback is used.
        return value.isNotEmpty() ? juce::File (value) : fallback;
    }
} // namespace

const char* formatName (Format format)
{
    // formatFor compares these strings with the names the format objects report, so they must
    // match exactly.
    return format == Format::vst3 ? "VST3" : "LV2";
}

juce::File vst3Bundle()
{
    // The build tree has the binary in <bundle>/Contents/<architecture>.
    const auto binaryDir = juce::File (juce::CharPointer_UTF8 (QUOR_VST3_BINARY_DIR));
    // Going two parents up from <bundle>/Contents/<architecture> gives the bundle itself, which
    // the VST3 format takes as its identifier.
    return fromEnvironment ("QUOR_HOST_VST3", binaryDir.getParentDirectory().getParentDirectory());
}

juce::File lv2Folder()
{
    return fromEnvironment ("QUOR_HOST_LV2_PATH",
                            juce::File (juce::CharPointer_UTF8 (QUOR_LV2_BUNDLE)).getParentDirectory());
}

Host::Host()
{
    formats.addDefaultFormats();
}

juce::AudioPluginFormat* Host::formatFor (Format format)
{
    // Null when no registered format has that name; find reports this as missing support.
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == formatName (format))
            return formats.getFormat (i);

    return nullptr;
}

Found Host::find (Format format)
{
    auto* pluginFormat = formatFor (format);
    if (pluginFormat == nullptr)
        return { nullptr, juce::String ("this host has no ") + formatName (format) + " support" };

    juce::String identifier;
    if (format == Format::vst3)
    {
        identifier = vst3Bundle().getFullPathName();
    }
    else
    {
        // As a DAW's rescan does: load the bundles of the folder, then ask for the plug-in's URI.
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (lv2Folder().getFullPathName()), true, false);
        // The URI resolves only because the search above has already loaded the folder's bundles.
        identifier = QUOR_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, identifier);

    if (types.isEmpty())
        return { nullptr, "no " + juce::String (formatName (format)) + " plug-in found at " + identifier };

    // Only the first type is used, and it is copied because types owns its entries and is
    // destroyed on return.
    return { std::make_unique<juce::PluginDescription> (*types[0]), {} };
}

std::unique_ptr<juce::AudioPluginInstance>
    Host::load (Format format, double sampleRate, int blockSize, juce::String& error)
{
    auto found = find (format);
    if (found.description == nullptr)
    {
        error = found.error;
        return nullptr;
    }

    return formats.createPluginInstance (*found.description, sampleRate, blockSize, error);
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin,
                                 const std::vector<TimedEvent>& events,
                                 int numSamples,
                                 int blockSize,
                                 double sampleRate,
                                 const std::function<void (int)>& beforeBlock)
{
    const int numChannels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> result (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    // Hosts prepare on the message thread (JUCE's VST3 host insists) and process on another.
    std::thread audio (
        [&]
        {
            size_t next = 0;
            for (int start = 0; start < numSamples; start += blockSize)
            {
                // The last block may be shorter: 1000 samples in blocks of 512 give blocks of 512
                // and 488.
                const int length = std::min (blockSize, numSamples - start);
                if (beforeBlock)
                    beforeBlock (start);

                midi.clear();
                // Events are consumed in order, so they must be sorted by sample. Offsets are
                // relative to the block: sample 700 with 512-sample blocks lands in the second
                // block at 188.
                while (next < events.size() && events[next].sample < start + length)
                {
                    midi.addEvent (events[next].message, events[next].sample - start);
                    ++next;
                }

                // Reallocation is avoided, so the shorter last block reuses the existing storage.
                block.setSize (numChannels, length, false, false, true);
                block.clear();
                plugin.processBlock (block, midi);

                for (int c = 0; c < numChannels; ++c)
                    result.copyFrom (c, start, block, c, 0, length);
            }
        });
    // The lambda captures locals by reference, so it must finish before they go out of scope and
    // before releaseResources.
    audio.join();

    plugin.releaseResources();
    return result;
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // Names are compared at up to 64 characters, and the first match wins.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int) state.getSize());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    // Holds the whole file; lengthInSamples is 64-bit and is narrowed to int here.
    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}
} // namespace host
