#pragma once

#include "QuorSynth.h"
#include "VoiceParams.h"
#include "engine/OutputStage.h"
#include "engine/VoiceBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace oversampling
{
class Oversampler;
}

// The object the host drives, and the adapter between the host and the sound engine: the
// parameter tree, the framework's synthesiser allocating one voice per lane of the engine's
// voice bank (sixteen), the on-screen keyboard's state, and the engine's output stage (drive
// shaper, smoothed volume, peak) after the voices.
class QuorProcessor final : public juce::AudioProcessor
{
public:
    static constexpr double kTailSeconds = 8.0;

    // The largest magnitude an output sample can have: the output stage's bound at the loudest
    // volume the parameter allows, times the most an oversampling decimator raises a peak.
    static float outputBound();

    QuorProcessor();
    ~QuorProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The oversampling factor, 1, 2, 4 or 8 (anything else is ignored): the voices and the output
    // stage run at that multiple of the host's rate and a linear-phase decimator brings the sound
    // back, its delay reported as the latency. 1, the default, is the host's rate: the sound as it
    // has always been. Saved with the state. Notes sounding when it changes stop. Call it from
    // the message thread, or before processing starts.
    void setOversampling (int factor);
    int getOversampling() const noexcept { return oversamplingFactor.load (std::memory_order_relaxed); }

    // What the voices' lanes hold now (phases, envelopes, feedback memory...), for tests.
    const engine::VoiceBank& voiceState() const noexcept { return voiceBank; }

    //==============================================================================
    // Members in construction order. The voices point into voiceParams (and through it into
    // the parameter tree) and into voiceBank; the synthesiser that owns them comes after all
    // three, so it is destroyed first.
    juce::AudioProcessorValueTreeState apvts;

private:
    VoiceParams voiceParams;
    engine::VoiceBank voiceBank;
    QuorSynth synth;

public:
    // The editor's on-screen keyboard plays into it; it mirrors the host's notes.
    juce::MidiKeyboardState keyboardState;

private:
    engine::OutputStage outputStage;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* volumeParam = nullptr;

public:
    // Level values for the editor's meter: index 1 is the last block's peak (linear); 0 and 2 stay 0.
    std::array<std::atomic<float>, 3> meterLevels {};

private:
    // Hosts call the program and state operations from threads of their choosing.
    std::atomic<int> currentProgram { 0 };

    // A program applied since the last block may still be on its way to the host (a wrapper
    // holds the notifications it gets off its message thread until the next block); a restore
    // then has the next block tell the host every current value, so the restored ones win.
    std::atomic<bool> programSinceLastBlock { false };
    std::atomic<bool> announceAfterRestore { false };

    void announceCurrentValues() noexcept;

    // Oversampling: the factor, the host's rate and largest block from prepareToPlay, and (above
    // 1x) the decimator and the MIDI of a block with its times scaled to the voices' rate.
    std::atomic<int> oversamplingFactor { 1 };
    double hostSampleRate = 0.0;
    int hostBlockSize = 0;
    std::unique_ptr<oversampling::Oversampler> oversampler;
    juce::AudioBuffer<float> oversampledVoices; // one channel at the voices' rate
    juce::MidiBuffer oversampledMidi;

    void prepareVoices (double voiceRate);
    static std::unique_ptr<oversampling::Oversampler> makeOversampler (int factor, int samplesPerBlock);
    static juce::AudioBuffer<float> voiceBufferFor (int factor, int samplesPerBlock);
    float renderOversampled (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorProcessor)
};
