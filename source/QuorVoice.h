#pragma once

#include "VoiceParams.h"
#include "engine/VoiceBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// The one sound: every voice plays every note on every channel.
class QuorSound final : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// One voice as the framework's synthesiser allocates, steals and drives it: the adapter between
// the framework's voice and a lane of an engine::VoiceBank (the processor's, shared by all
// sixteen voices so that they can be rendered together, or a bank of its own). It reads the
// parameters once per call and hands the lane plain settings. Rendering through renderNextBlock
// is the reference path, one voice at a time. Everything but construction and prepare() runs
// on the audio thread, allocation-free.
class QuorVoice final : public juce::SynthesiserVoice
{
public:
    // A voice with a bank of its own.
    explicit QuorVoice (const VoiceParams* params);
    // A voice that is lane `lane` of a shared bank.
    QuorVoice (const VoiceParams* params, engine::VoiceBank& bank, int lane);
    ~QuorVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber,
                    float velocity,
                    juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Message thread, while no audio is rendered: the playback rate for the voice, its
    // operators and its envelopes.
    void prepare (double sampleRate);

    // The first half of a rendering call: false when the voice has nothing to render (its
    // carriers are idle under these settings); otherwise its lane takes the settings.
    bool beginRendering (const engine::VoiceSettings& settings) noexcept;
    // The second half: the note ends when every carrier envelope has gone idle.
    void endRendering (const engine::VoiceSettings& settings) noexcept;

    int getLane() const noexcept { return lane; }
    double getCurrentFrequency() const noexcept { return bank.getCurrentFrequency (lane); }

    // For tests: every sample the reference path renders appends the four operator outputs
    // (envelope × sine, before levels) to destination, until capacity samples are written.
    void tapOperatorOutputs (float* destination, int capacity) noexcept
    {
        tap = destination;
        tapCapacity = capacity;
        tapWritten = 0;
    }

private:
    const VoiceParams* params;
    std::unique_ptr<engine::VoiceBank> ownBank;
    engine::VoiceBank& bank;
    const int lane;
    float* tap = nullptr;
    int tapCapacity = 0, tapWritten = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorVoice)
};
