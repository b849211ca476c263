#include "VoiceBank.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace engine
{
namespace
{
    constexpr float kModulationScale = 7.0f; // radians of phase deviation per unit of modulator output
    constexpr float kFeedbackSmoothing = 0.5f;
    constexpr double kTwoPi = 6.283185307179586;
    constexpr int kWheelCentre = 8192;
    constexpr double kBendRangeSemitones = 2.0;
    constexpr float kGlideMsPerUnitSquared = 400.0f;
    constexpr float kShortestGlideMs = 0.1f;
    constexpr float kGlideEnableThreshold = 0.0001f;

    double semitonesForWheel (int wheelPosition) noexcept
    {
        return static_cast<double> (wheelPosition - kWheelCentre) * (1.0 / 8192.0) * kBendRangeSemitones;
    }

    EnvelopeSettings settingsOf (const VoiceParams& params, std::size_t o) noexcept
    {
        return {
            params.attack[o]->load(), params.decay[o]->load(), params.sustain[o]->load(), params.release[o]->load()
        };
    }
} // namespace

ParameterSnapshot ParameterSnapshot::read (const VoiceParams& params) noexcept
{
    ParameterSnapshot snapshot;
    for (std::size_t o = 0; o < (std::size_t) kNumOperators; ++o)
    {
        snapshot.ratio[o] = params.ratio[o]->load();
        snapshot.level[o] = params.level[o]->load();
        snapshot.envelopes[o] = settingsOf (params, o);
    }
    snapshot.algorithm = std::clamp (static_cast<int> (params.algo->load()), 0, kNumAlgorithms - 1);
    snapshot.feedback = params.feedback->load();
    snapshot.glide = params.glide->load();
    return snapshot;
}

VoiceBank::VoiceBank()
{
    sampleRate.fill (44100.0);
    targetFrequency.fill (440.0);
    velocityGain.fill (1.0f);
}

void VoiceBank::prepare (int lane, double rate) noexcept
{
    sampleRate[(std::size_t) lane] = rate;
    for (auto& env : envelopes)
        env.setSampleRate (lane, rate);
}

double VoiceBank::glideCoefficient (float glide, double rate) noexcept
{
    const float glideMs = glide * glide * kGlideMsPerUnitSquared;

    if (glideMs < kShortestGlideMs)
        return 1.0;

    return 1.0 - std::exp (-1.0 / (rate * glideMs * 0.001));
}

float VoiceBank::outputScale (int algorithm) noexcept
{
    const auto carriers = std::bitset<kNumOperators> (kAlgorithms[algorithm].carriers & 15u).count();
    return 1.0f / std::sqrt (static_cast<float> (std::max<std::size_t> (1, carriers)));
}

double VoiceBank::bendRatio (int lane) const noexcept
{
    return std::exp2 (pitchBendSemitones[(std::size_t) lane] / 12.0);
}

void VoiceBank::startNote (int lane, int midiNoteNumber, float velocity, int wheel, const VoiceParams& params) noexcept
{
    const auto l = (std::size_t) lane;
    velocityGain[l] = velocity * 0.75f + 0.25f;
    pitchBendSemitones[l] = semitonesForWheel (wheel);
    targetFrequency[l] = 440.0 * std::exp2 ((midiNoteNumber - 69) / 12.0);

    // A voice's first note, or glide off: start at the note's own pitch; otherwise glide from
    // the pitch this voice last rendered.
    if (currentFrequency[l] <= 0.0 || params.glide->load() < kGlideEnableThreshold)
        currentFrequency[l] = targetFrequency[l];

    for (auto& p : phase)
        p[l] = 0.0;

    feedbackMemory[l] = 0.0f;

    for (std::size_t o = 0; o < (std::size_t) kNumOperators; ++o)
        envelopes[o].setParameters (lane, settingsOf (params, o));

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
}

bool VoiceBank::carriersIdle (int lane, int algorithm) const noexcept
{
    for (int o = 0; o < kNumOperators; ++o)
        if (isCarrier (algorithm, o) && envelopes[(std::size_t) o].isActive (lane))
            return false;

    return true;
}

void VoiceBank::applyChangedEnvelopeSettings (int lane, const ParameterSnapshot& snapshot) noexcept
{
    for (std::size_t o = 0; o < (std::size_t) kNumOperators; ++o)
        if (envelopes[o].settings[(std::size_t) lane] != snapshot.envelopes[o])
            envelopes[o].setParameters (lane, snapshot.envelopes[o]);
}

void VoiceBank::renderLane (int lane, const ParameterSnapshot& s, float* out, int numSamples, float* tap) noexcept
{
    const auto l = (std::size_t) lane;
    const auto& algorithm = kAlgorithms[s.algorithm];
    const float scale = outputScale (s.algorithm);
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
            const double increment = s.ratio[op] * f / rate;

            float m = 0.0f;
            if (i < kNumOperators - 1)
            {
                for (int k = i + 1; k < kNumOperators; ++k)
                    if ((algorithm.modulators[op] & (1u << k)) != 0)
                        m += o[(std::size_t) k] * s.level[(std::size_t) k] * kModulationScale;
            }
            else if (s.feedback > 0.0f)
            {
                m += feedbackMemory[l] * s.feedback * kModulationScale;
            }

            const double p = phase[op][l];
            double next = p + increment;
            if (next >= 1.0)
                next -= 1.0;
            phase[op][l] = next;

            const auto sine = static_cast<float> (std::sin (kTwoPi * p + m));
            o[op] = envelopes[op].nextSample (lane) * sine;

            if (i == kNumOperators - 1)
                feedbackMemory[l] = (o[op] + feedbackMemory[l]) * kFeedbackSmoothing;
        }

        if (tap != nullptr)
            std::copy (o.begin(), o.end(), tap + 4 * n);

        float sum = 0.0f;
        for (std::size_t c = 0; c < (std::size_t) kNumOperators; ++c)
            if ((algorithm.carriers & (1u << c)) != 0)
                sum += o[c] * s.level[c];

        out[n] = velocityGain[l] * scale * sum;
    }
}
} // namespace engine
