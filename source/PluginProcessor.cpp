#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"
#include "Presets.h"
#include "SavedState.h"
#include "oversampling/Oversampler.h"

namespace
{
// The saved state's root properties that remember the current program and the oversampling
// factor (a state without it is at 1x, as every state was before the factor existed).
const juce::Identifier kProgramProperty ("program");
const juce::Identifier kOversampleProperty ("oversample");

// Room for a block's MIDI at the voices' rate without allocating on the audio thread.
constexpr int kOversampledMidiBytes = 16384;
} // namespace

QuorProcessor::QuorProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, Params::kStateType, Params::createLayout())
    , synth (voiceParams, voiceBank)
{
    for (int o = 0; o < engine::kNumOperators; ++o)
    {
        const auto i = (size_t) o;
        voiceParams.ratio[i] = apvts.getRawParameterValue (Params::operatorID (o, Params::kRatio));
        voiceParams.level[i] = apvts.getRawParameterValue (Params::operatorID (o, Params::kLevel));
        voiceParams.attack[i] = apvts.getRawParameterValue (Params::operatorID (o, Params::kAttack));
        voiceParams.decay[i] = apvts.getRawParameterValue (Params::operatorID (o, Params::kDecay));
        voiceParams.sustain[i] = apvts.getRawParameterValue (Params::operatorID (o, Params::kSustain));
        voiceParams.release[i] = apvts.getRawParameterValue (Params::operatorID (o, Params::kRelease));
    }
    voiceParams.algo = apvts.getRawParameterValue (Params::kAlgo);
    voiceParams.feedback = apvts.getRawParameterValue (Params::kFeedback);
    voiceParams.glide = apvts.getRawParameterValue (Params::kGlide);
    driveParam = apvts.getRawParameterValue (Params::kDrive);
    volumeParam = apvts.getRawParameterValue (Params::kVolume);

    synth.addSound (new QuorSound());

    for (int v = 0; v < engine::kMaxVoices; ++v)
        synth.addVoice (new QuorVoice (&voiceParams, voiceBank, v));

    synth.setNoteStealingEnabled (true);
}

QuorProcessor::~QuorProcessor() = default;

float QuorProcessor::outputBound()
{
    static const float bound = []
    {
        float gain = 1.0f;
        for (const int factor : oversampling::kFactors)
        {
            oversampling::Oversampler decimator;
            decimator.prepare (factor, 256);
            gain = juce::jmax (gain, decimator.peakGain());
        }
        return engine::OutputStage::bound (Params::find (Params::kVolume)->range.end) * gain;
    }();
    return bound;
}

//==============================================================================
void QuorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    hostBlockSize = juce::jmax (1, samplesPerBlock);
    const int factor = getOversampling();
    prepareVoices (sampleRate * factor);
    oversampler = makeOversampler (factor, hostBlockSize);
    oversampledVoices = voiceBufferFor (factor, hostBlockSize);
    oversampledMidi.ensureSize (kOversampledMidiBytes);
    setLatencySamples (oversampler != nullptr ? oversampler->latency() : 0);
}

// The voices and the output stage at the rate they run at: the host's, or its multiple.
void QuorProcessor::prepareVoices (double voiceRate)
{
    synth.setCurrentPlaybackSampleRate (voiceRate);

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<QuorVoice*> (synth.getVoice (i)))
            voice->prepare (voiceRate);

    outputStage.prepare (voiceRate);
}

// The decimator for a factor above 1 (designing its filters takes a while), or nothing at 1x.
std::unique_ptr<oversampling::Oversampler> QuorProcessor::makeOversampler (int factor, int samplesPerBlock)
{
    if (factor == 1)
        return nullptr;
    auto made = std::make_unique<oversampling::Oversampler>();
    made->prepare (factor, samplesPerBlock); // one channel: see renderOversampled
    return made;
}

// One channel at the voices' rate for a block of the host's, or nothing at 1x.
juce::AudioBuffer<float> QuorProcessor::voiceBufferFor (int factor, int samplesPerBlock)
{
    return juce::AudioBuffer<float> (1, factor > 1 ? samplesPerBlock * factor : 0);
}

void QuorProcessor::setOversampling (int factor)
{
    if (! oversampling::isFactor (factor) || factor == getOversampling())
        return;

    // The decimator is made (and the old one freed) outside the lock, which the format wrappers
    // hold around every processBlock: the audio thread only waits while the voices are set to
    // the new rate and the decimators are swapped.
    const bool prepared = hostSampleRate > 0.0;
    auto decimator = prepared ? makeOversampler (factor, hostBlockSize) : nullptr;
    auto voices = prepared ? voiceBufferFor (factor, hostBlockSize) : juce::AudioBuffer<float>();
    int latency = 0;
    {
        const juce::ScopedLock lock (getCallbackLock());
        oversamplingFactor.store (factor, std::memory_order_relaxed);
        if (prepared)
        {
            synth.allNotesOff (0, false);
            prepareVoices (hostSampleRate * factor);
            std::swap (oversampler, decimator);
            std::swap (oversampledVoices, voices);
        }
        latency = oversampler != nullptr ? oversampler->latency() : 0;
    }
    setLatencySamples (latency);
}

void QuorProcessor::releaseResources() {}

void QuorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    if (announceAfterRestore.exchange (false, std::memory_order_acquire))
        announceCurrentValues();
    programSinceLastBlock.store (false, std::memory_order_relaxed);

    buffer.clear();
    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);
    if (oversampler != nullptr)
    {
        meterLevels[1].store (renderOversampled (buffer, midiMessages), std::memory_order_relaxed);
        return;
    }
    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);

    const float peak =
        outputStage.process (buffer, numSamples, getTotalNumOutputChannels(), driveParam->load(), volumeParam->load());
    meterLevels[1].store (peak, std::memory_order_relaxed);
}

// The block in pieces of at most the prepared size: each piece's MIDI moved to the voices'
// rate, the voices and the output stage run there, the result decimated into the buffer. Events
// placed outside the block meet what they meet at 1x: before it, the synthesiser never reads
// them; after it, they are handled at its end.
float QuorProcessor::renderOversampled (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    const int factor = oversampler->factor();
    const int channels = juce::jmin (buffer.getNumChannels(), juce::jmax (1, getTotalNumOutputChannels()));
    const int numSamples = buffer.getNumSamples();
    float peak = 0.0f;

    for (int start = 0; start < numSamples; start += hostBlockSize)
    {
        const int length = juce::jmin (hostBlockSize, numSamples - start);
        const bool last = start + length == numSamples;
        oversampledMidi.clear();
        for (const auto event : midi)
            if (event.samplePosition >= start && (event.samplePosition < start + length || last))
                oversampledMidi.addEvent (
                    event.data, event.numBytes, juce::jmin (event.samplePosition - start, length) * factor);

        // The voices write every channel alike and the output stage treats them alike: one
        // channel is rendered, shaped and decimated, then copied to the others.
        const int voiceSamples = length * factor;
        oversampledVoices.clear (0, voiceSamples);
        synth.renderNextBlock (oversampledVoices, oversampledMidi, 0, voiceSamples);
        peak = juce::jmax (
            peak, outputStage.process (oversampledVoices, voiceSamples, 1, driveParam->load(), volumeParam->load()));
        oversampler->decimate (oversampledVoices.getReadPointer (0), buffer.getWritePointer (0, start), length);
        for (int c = 1; c < channels; ++c)
            buffer.copyFrom (c, start, buffer, 0, start, length);
    }
    return peak;
}

// A host may still hold parameter values it was told of before a restore (a program selected
// just before it, say) and send them back later; telling it every value now overwrites them.
// Only listeners hear this: no value is written, so the sound cannot change.
void QuorProcessor::announceCurrentValues() noexcept
{
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

//==============================================================================
juce::AudioProcessorEditor* QuorProcessor::createEditor()
{
    return new QuorEditor (*this);
}

bool QuorProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
const juce::String QuorProcessor::getName() const
{
    return "OXA QUOR";
}

bool QuorProcessor::acceptsMidi() const
{
    return true;
}

bool QuorProcessor::producesMidi() const
{
    return false;
}

bool QuorProcessor::isMidiEffect() const
{
    return false;
}

double QuorProcessor::getTailLengthSeconds() const
{
    return kTailSeconds;
}

bool QuorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
int QuorProcessor::getNumPrograms()
{
    return (int) Presets::getFactoryPresets().size();
}

int QuorProcessor::getCurrentProgram()
{
    return currentProgram.load (std::memory_order_relaxed);
}

// Writes the preset's values as if each knob were turned; what it does not name stays as it is.
void QuorProcessor::setCurrentProgram (int index)
{
    const auto& presets = Presets::getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    currentProgram.store (index, std::memory_order_relaxed);

    for (const auto& [id, value] : presets[(size_t) index].values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    programSinceLastBlock.store (true, std::memory_order_relaxed);
}

const juce::String QuorProcessor::getProgramName (int index)
{
    const auto& presets = Presets::getFactoryPresets();
    return index >= 0 && index < (int) presets.size() ? presets[(size_t) index].name : juce::String();
}

void QuorProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// The blob is the parameter tree in the framework's binary format, its root remembering the
// current program: a host that selects that program again on reopening (as it was saved)
// then finds it current and does not apply its values over the restored ones.
void QuorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    if (! state.isValid())
        return;

    state.setProperty (kProgramProperty, getCurrentProgram(), nullptr);
    state.setProperty (kOversampleProperty, getOversampling(), nullptr);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

// Outside input: a blob that does not hold a complete tree changes nothing. The program it
// remembers becomes current without being applied; the restored values stay.
void QuorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || ! SavedState::isWellFormedTree (data, (size_t) sizeInBytes))
        return;

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    if (! tree.isValid())
        return;

    const auto program = SavedState::takeProgram (tree, kProgramProperty, getNumPrograms());
    const auto oversample = SavedState::takeWholeNumber (tree, kOversampleProperty, 1, 8);
    SavedState::prepareRestoredTree (tree, apvts);
    apvts.replaceState (tree);

    if (program)
        currentProgram.store (*program, std::memory_order_relaxed);
    setOversampling (oversample && oversampling::isFactor (*oversample) ? *oversample : 1);

    // Notifications made during a restore are dropped by the wrappers; the next block makes them
    // where a program's values may still be held back.
    if (programSinceLastBlock.load (std::memory_order_relaxed))
        announceAfterRestore.store (true, std::memory_order_release);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorProcessor();
}
