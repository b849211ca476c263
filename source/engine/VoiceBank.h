#pragma once

#include "Envelopes.h"
#include "Routing.h"
#include "VoiceSettings.h"

#include <array>

namespace engine
{
constexpr std::size_t kLaneCount = kMaxVoices;

// The state of every voice, operator by operator, lane by lane (a lane is a voice): its patch,
// phases, envelopes, pitch, glide, bend, velocity and feedback memory, kept side by side so that
// all sounding voices can be rendered together. Every operation here is exactly what one FM
// voice does: four sine operators routed by the algorithm, operator 4 fed back on itself, a
// linear envelope per operator, glide and bend.
//
// renderLane is the straightforward reference: one voice, sample by sample, operator 4 first.
// The vectorised renderer must produce its every bit.
class VoiceBank
{
public:
    VoiceBank();

    // Not while rendering: the playback rate of a lane's operators and envelopes.
    void prepare (int lane, double sampleRate) noexcept;

    // Starts a note on a lane with the settings it starts with: they become the lane's patch, its
    // envelopes take their settings and start, and "glide" decides whether the pitch glides
    // from the one the lane last rendered.
    void startNote (int lane,
                    int midiNoteNumber,
                    float velocity,
                    int pitchWheelPosition,
                    const VoiceSettings& settings) noexcept;
    void stopNote (int lane, bool allowTailOff) noexcept;
    void pitchWheelMoved (int lane, int pitchWheelPosition) noexcept;

    // The lane's patch from now on. Its envelopes take new settings only where they differ from
    // what they hold (re-applying unchanged settings would recompute a releasing envelope's rate).
    void applySettings (int lane, const VoiceSettings& settings) noexcept;
    const VoiceSettings& settingsOf (int lane) const noexcept { return patch[(std::size_t) lane]; }

    // True when every carrier envelope of the algorithm is idle: the lane neither sounds nor ends.
    bool carriersIdle (int lane, int algorithm) const noexcept;

    // Renders numSamples of one lane with its patch into out (overwriting), the reference way. If
    // tap is given, each sample's four operator outputs (envelope × sine) are written to it, four
    // per sample.
    void renderLane (int lane, float* out, int numSamples, float* tap = nullptr) noexcept;

    // One-pole glide coefficient per sample: 1 (no glide) below a glide time of 0.1 ms.
    static double glideCoefficient (float glide, double sampleRate) noexcept;

    // 1 / √(number of carriers): the constant a lane's carrier sum is scaled by.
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
    std::array<VoiceSettings, kLaneCount> patch {};

    // Each lane's patch side by side, and the per-call constants renderLane derives from it and
    // the lane's state (the same expressions, so the same values), kept current by every
    // operation that changes what they come from: what the vectorised renderer reads in place.
    struct LanePatches
    {
        alignas (64) std::array<std::array<double, kLaneCount>, kNumOperators> ratio {}; // widened
        alignas (64) std::array<std::array<float, kLaneCount>, kNumOperators> level {};
        alignas (64) std::array<std::array<std::int32_t, kLaneCount>, kNumOperators> modulators {}; // routing bits
        alignas (64) std::array<std::int32_t, kLaneCount> carriers {};                              // routing bits
        alignas (64) std::array<float, kLaneCount> feedback {};
        alignas (64) std::array<double, kLaneCount> glideStep {}; // glideCoefficient (glide, sampleRate)
        alignas (64) std::array<double, kLaneCount> bend {};      // bendRatio
        alignas (64) std::array<float, kLaneCount> gain {};       // velocityGain × outputScale (algorithm)
    } lanes;

private:
    void patchChanged (std::size_t lane) noexcept;
};
} // namespace engine
