#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// Raw-value pointers of the 27 parameters the voices read. The processor owns the one block
// and fills it in its constructor; voices only load through it. Index i is operator i + 1.
struct VoiceParams
{
    std::array<std::atomic<float>*, 4> ratio {};
    std::array<std::atomic<float>*, 4> level {};
    std::array<std::atomic<float>*, 4> attack {};
    std::array<std::atomic<float>*, 4> decay {};
    std::array<std::atomic<float>*, 4> sustain {};
    std::array<std::atomic<float>*, 4> release {};
    std::atomic<float>* algo = nullptr;
    std::atomic<float>* feedback = nullptr;
    std::atomic<float>* glide = nullptr;
};

// The one sound: every voice plays every note on every channel.
class QuorSound final : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// One note: four sine operators routed by one of six algorithms, feedback on operator 4,
// a linear ADSR per operator, glide and pitch bend. Adds its mono output to channels 0 and 1.
// Everything but construction and prepare() runs on the audio thread, allocation-free.
class QuorVoice final : public juce::SynthesiserVoice
{
public:
    static constexpr int kNumOperators = 4;
    static constexpr int kNumAlgorithms = 6;

    // Bit k stands for operator k + 1. kEdge[a][i]: the operators that modulate operator i
    // in algorithm a (always higher-numbered ones). kCarrier[a]: the operators that are heard.
    static const std::uint32_t kEdge[kNumAlgorithms][kNumOperators];
    static const std::uint32_t kCarrier[kNumAlgorithms];

    explicit QuorVoice (const VoiceParams* params);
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

    // Gives every envelope the current attack, decay, sustain and release of its operator.
    void updateEnvParams();

    // Message thread, while no audio is rendered: the playback rate for the voice, its
    // operators and its envelopes.
    void prepare (double sampleRate);

    // One-pole glide coefficient per sample: 1 (no glide) below a glide time of 0.1 ms.
    static double glideCoefficient (float glide, double sampleRate);

    double getCurrentFrequency() const noexcept { return currentFrequency; }

    // For tests: every rendered sample's four operator outputs (envelope × sine, before levels)
    // are appended to destination, four floats per sample, until capacity samples are written.
    void tapOperatorOutputs (float* destination, int capacity) noexcept
    {
        tap = destination;
        tapCapacity = capacity;
        tapWritten = 0;
    }

private:
    struct Operator
    {
        double sampleRate = 44100.0;
        double phase = 0.0;          // cycles, in [0, 1) while the increment is below 1
        double phaseIncrement = 0.0; // cycles per sample
    };

    juce::ADSR::Parameters envParamsOf (int op) const noexcept;
    void updateChangedEnvParams();
    bool carriersIdle (int algorithm) const noexcept;
    int currentAlgorithm() const noexcept;

    const VoiceParams* params;
    std::array<Operator, kNumOperators> ops;
    std::array<juce::ADSR, kNumOperators> envs;
    float velocityGain = 1.0f;
    float feedbackMemory = 0.0f; // operator 4's output, smoothed, fed back into it
    double pitchBendSemitones = 0.0;
    double currentFrequency = 0.0; // Hz; 0 or less: no pitch yet, so the next note does not glide
    double targetFrequency = 440.0;
    float* tap = nullptr;
    int tapCapacity = 0, tapWritten = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorVoice)
};
