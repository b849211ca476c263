#pragma once

#include "QuorSynth.h"
#include "VoiceParams.h"
#include "engine/OutputStage.h"
#include "engine/VoiceBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The object the host drives, and the adapter between the host and the sound engine: the
// parameter tree, the framework's synthesiser allocating one voice per lane of the engine's
// voice bank (sixteen), the on-screen keyboard's state, and the engine's output stage (drive
// shaper, smoothed volume, peak) after the voices.
class QuorProcessor final : public juce::AudioProcessor
{
public:
    static constexpr double kTailSeconds = 8.0;

    // The largest magnitude an output sample can have: the output stage's bound at the loudest
    // volume the parameter allows.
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorProcessor)
};
