/*
 * Holds every voice's state in per-lane arrays and renders one lane at a time, sample by sample.
 * The constructor sets default rates, pitch and gain, then patchChanged fills the LanePatches
 * copies. Every operation that changes a lane's patch, sample rate, velocity or bend refreshes
 * those copies, so they hold what renderLane recomputes each call. renderLane advances glide,
 * phases, envelopes and feedback memory in place, then sums the carriers.
 */
#include "VoiceBank.h"

#include <algorithm>
#include <cmath>

namespace engine
{
namespace
{
    // The centre gives 0 semitones, and 8192 steps away from it give kBendRangeSemitones; half
    // that distance gives half the range.
    double semitonesForWheel (int wheelPosition) noexcept
    {
        return static_cast<double> (wheelPosition - kWheelCentre) * (1.0 / 8192.0) * kBendRangeSemitones;
    }
} // namespace

// currentFrequency stays 0 here, so each lane's first startNote starts at the note's own pitch
// instead of gliding.
VoiceBank::VoiceBank()
{
    sampleRate.fill (44100.0);
    targetFrequency.fill (kTuningHz);
    velocityGain.fill (1.0f);
    for (std::size_t lane = 0; lane < kLaneCount; ++lane)
    {
        // With pitchBendSemitones still 0 this is exp2 (0), a ratio of 1.
        lanes.bend[lane] = bendRatio ((int) lane);
        patchChanged (lane);
    }
}

// The same expressions renderLane evaluates, so the copies equal its values bit for bit; call this
// after any change to patch, sampleRate or velocityGain.
void VoiceBank::patchChanged (std::size_t l) noexcept
{
    const auto& s = patch[l];
    for (std::size_t o = 0; o < (std::size_t) kNumOperators; ++o)
    {
        lanes.ratio[o][l] = static_cast<double> (s.ratio[o]);
        lanes.level[o][l] = s.level[o];
        lanes.modulators[o][l] = (std::int32_t) kAlgorithms[s.algorithm].modulators[o];
    }
    lanes.carriers[l] = (std::int32_t) kAlgorithms[s.algorithm].carriers;
    lanes.feedback[l] = s.feedback;
    lanes.glideStep[l] = glideCoefficient (s.glide, sampleRate[l]);
    lanes.gain[l] = velocityGain[l] * outputScale (s.algorithm);
}

// patchChanged runs after the rate is stored because glideStep depends on it.
void VoiceBank::prepare (int lane, double rate) noexcept
{
    sampleRate[(std::size_t) lane] = rate;
    for (auto& env : envelopes)
        env.setSampleRate (lane, rate);
    patchChanged ((std::size_t) lane);
}

double VoiceBank::glideCoefficient (float glide, double rate) noexcept
{
    const float glideMs = glide * glide * kGlideMsPerUnitSquared;

    // A coefficient of 1 moves currentFrequency the whole way to the target in a single sample.
    if (glideMs < kShortestGlideMs)
        return 1.0;

    // The gap to the target shrinks by 1/e every rate × glideMs / 1000 samples: at 48000 Hz and 10
    // ms that is 480 samples, a coefficient of about 0.00208.
    return 1.0 - std::exp (-1.0 / (rate * glideMs * 0.001));
}

float VoiceBank::outputScale (int algorithm) noexcept
{
    // max keeps an algorithm without carriers at a scale of 1; two carriers give 1/√2.
    return 1.0f / std::sqrt (static_cast<float> (std::max (1, carrierCount (algorithm))));
}

double VoiceBank::bendRatio (int lane) const noexcept
{
    return std::exp2 (pitchBendSemitones[(std::size_t) lane] / 12.0);
}

void VoiceBank::startNote (int lane,
                           int midiNoteNumber,
                           float velocity,
                           int wheel,
                           const VoiceSettings& settings) noexcept
{
    const auto l = (std::size_t) lane;
    patch[l] = settings;
    velocityGain[l] = velocity * kVelocityRange + kVelocityFloor;
    pitchBendSemitones[l] = semitonesForWheel (wheel);
    lanes.bend[l] = bendRatio (lane);
    patchChanged (l);
    // Twelve semitones above kTuningNote gives twice kTuningHz.
    targetFrequency[l] = kTuningHz * std::exp2 ((midiNoteNumber - kTuningNote) / 12.0);

    // A voice's first note, or glide off: start at the note's own pitch; otherwise glide from
    // the pitch this voice last rendered.
    if (currentFrequency[l] <= 0.0 || settings.glide < kGlideEnableThreshold)
        currentFrequency[l] = targetFrequency[l];

    // Every operator's phase restarts at 0 on each note.
    for (auto& p : phase)
        p[l] = 0.0;

    feedbackMemory[l] = 0.0f;

    for (std::size_t o = 0; o < (std::size_t) kNumOperators; ++o)
        envelopes[o].setParameters (lane, settings.envelopes[o]);

    for (auto& env : envelopes)
        env.noteOn (lane);
}

void VoiceBank::stopNote (int lane, bool allowTailOff) noexcept
{
    for (auto& env : envelopes)
    {
        if (allowTailOff)
            env.noteOff (lane);
        else
            env.reset (lane);
    }
}

void VoiceBank::pitchWheelMoved (int lane, int wheel) noexcept
{
    pitchBendSemitones[(std::size_t) lane] = semitonesForWheel (wheel);
    lanes.bend[(std::size_t) lane] = bendRatio (lane);
}

void VoiceBank::applySettings (int lane, const VoiceSettings& settings) noexcept
{
    const auto l = (std::size_t) lane;
    // Returning early leaves lanes and the envelopes exactly as they were.
    if (patch[l] == settings)
        return; // the usual case: the knobs stood still since the last call

    patch[l] = settings;
    patchChanged (l);
    for (std::size_t o = 0; o < (std::size_t) kNumOperators; ++o)
        if (envelopes[o].settings[l] != settings.envelopes[o])
            envelopes[o].setParameters (lane, settings.envelopes[o]);
}

// Only carriers count: a lane whose modulators are still active but whose carriers are idle
// reports idle.
bool VoiceBank::carriersIdle (int lane, int algorithm) const noexcept
{
    for (int o = 0; o < kNumOperators; ++o)
        if (isCarrier (algorithm, o) && envelopes[(std::size_t) o].isActive (lane))
            return false;

    return true;
}

void VoiceBank::renderLane (int lane, float* out, int numSamples, float* tap) noexcept
{
    const auto l = (std::size_t) lane;
    const auto& s = patch[l];
    const float scale = outputScale (s.algorithm);
    // Recomputed with the same expressions as patchChanged, so these match the lanes copies bit
    // for bit.
    const double glideStep = glideCoefficient (s.glide, sampleRate[l]);
    const double bend = bendRatio (lane);
    const double rate = sampleRate[l];

    for (int n = 0; n < numSamples; ++n)
    {
        currentFrequency[l] += (targetFrequency[l] - currentFrequency[l]) * glideStep;
        const double f = currentFrequency[l] * bend;

        // Operator 4 first: every modulator is higher-numbered than its target, so it reaches
        // the target in the same sample. Only feedback is a sample late.
        std::array<float, kNumOperators> o {};
        for (int i = kNumOperators - 1; i >= 0; --i)
        {
            const auto op = (std::size_t) i;
            // Cycles per sample; the phase below is kept in cycles.
            const double increment = s.ratio[op] * f / rate;

            // The modulation starts from +0 and adds each routed modulator in operator order.
            float m = 0.0f;
            if (i < kNumOperators - 1)
            {
                for (int k = i + 1; k < kNumOperators; ++k)
                    if (modulates (s.algorithm, k, i))
                        m += o[(std::size_t) k] * s.level[(std::size_t) k] * kModulationScale;
            }
            else if (s.feedback > 0.0f)
            {
                m += feedbackMemory[l] * s.feedback * kModulationScale;
            }

            const double p = phase[op][l];
            double next = p + increment;
            // The wrap subtracts 1 once.
            if (next >= 1.0)
                next -= 1.0;
            phase[op][l] = next;

            // The sine takes the phase from before this sample's advance.
            const auto sine = static_cast<float> (std::sin (kTwoPi * p + m));
            o[op] = envelopes[op].nextSample (lane) * sine;

            // Operator 4's smoothed output is only read in the next sample, which is why feedback
            // lags by one.
            if (i == kNumOperators - 1)
                feedbackMemory[l] = (o[op] + feedbackMemory[l]) * kFeedbackSmoothing;
        }

        if (tap != nullptr)
            std::copy (o.begin(), o.end(), tap + kNumOperators * n);

        // The carriers in operator order, from +0.
        float sum = 0.0f;
        for (int c = 0; c < kNumOperators; ++c)
            if (isCarrier (s.algorithm, c))
                sum += o[(std::size_t) c] * s.level[(std::size_t) c];

        // velocityGain × scale is multiplied first, the order in which lanes.gain is formed.
        out[n] = velocityGain[l] * scale * sum;
    }
}
} // namespace engine
