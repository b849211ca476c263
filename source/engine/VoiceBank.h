#pragma once

#include "Envelopes.h"
#include "Routing.h"
#include "VoiceParams.h"

#include <array>

namespace engine
{
constexpr int kMaxVoices = 16;
constexpr std::size_t kLaneCount = kMaxVoices;

// The parameter values one rendering call uses, read once at its start.
struct ParameterSnapshot
{
    std::array<float, kNumOperators> ratio {}, level {};
    std::array<EnvelopeSettings, kNumOperators> envelopes {};
    int algorithm = 0; // clamped to 0..5
    float feedback = 0.0f, glide = 0.0f;

    static ParameterSnapshot read (const VoiceParams& params) noexcept;
};

// The state of every voice, operator by operator, lane by lane (a lane is a voice): phases,
// envelopes, pitch, glide, bend, velocity and feedback memory, kept side by side so that all
// sounding voices can be rendered together. Every operation here is exactly what one FM voice
// does: four sine operators routed by the algorithm, operator 4 fed back on itself, a linear
// envelope per operator, glide and bend.
//
// renderLane is the straightforward reference: one voice, sample by sample, operator 4 first.
// The vectorised renderer must produce its every bit.
class VoiceBank
{
public:
    static constexpr int kLanes = kMaxVoices;

    VoiceBank();

    // Not while rendering: the playback rate of a lane's operators and envelopes.
    void prepare (int lane, double sampleRate) noexcept;

    void startNote (int lane,
                    int midiNoteNumber,
                    float velocity,
                    int pitchWheelPosition,
                    const VoiceParams& params) noexcept;
    void stopNote (int lane, bool allowTailOff) noexcept;
    void pitchWheelMoved (int lane, int pitchWheelPosition) noexcept;

    // True when every carrier envelope of the algorithm is idle: the lane neither sounds nor ends.
    bool carriersIdle (int lane, int algorithm) const noexcept;

    // Gives a lane's envelopes the snapshot's settings where they differ from what they hold
    // (re-applying unchanged settings would recompute a releasing envelope's rate).
    void applyChangedEnvelopeSettings (int lane, const ParameterSnapshot& snapshot) noexcept;

    // Renders numSamples of one lane into out (overwriting), the reference way. If tap is given,
    // each sample's four operator outputs (envelope × sine) are written to it, four per sample.
    void renderLane (int lane,
                     const ParameterSnapshot& snapshot,
                     float* out,
                     int numSamples,
                     float* tap = nullptr) noexcept;

    // One-pole glide coefficient per sample: 1 (no glide) below a glide time of 0.1 ms.
    static double glideCoefficient (float glide, double sampleRate) noexcept;

    // The per-call constants of a lane's render.
    static float outputScale (int algorithm) noexcept;
    double bendRatio (int lane) const noexcept;

    double getCurrentFrequency (int lane) const noexcept { return currentFrequency[(std::size_t) lane]; }
    double getSampleRate (int lane) const noexcept { return sampleRate[(std::size_t) lane]; }

    // The state, public for the vectorised renderer.
    alignas (64) std::array<std::array<double, kLaneCount>, kNumOperators> phase {}; // cycles
    alignas (64) std::array<double, kLaneCount> currentFrequency {};                 // Hz; 0: no pitch yet
    alignas (64) std::array<double, kLaneCount> targetFrequency {};
    alignas (64) std::array<double, kLaneCount> pitchBendSemitones {};
    alignas (64) std::array<double, kLaneCount> sampleRate {};
    alignas (64) std::array<float, kLaneCount> velocityGain {};
    alignas (64) std::array<float, kLaneCount> feedbackMemory {}; // operator 4's output, smoothed
    std::array<Envelopes<kLaneCount>, kNumOperators> envelopes;
};
} // namespace engine
