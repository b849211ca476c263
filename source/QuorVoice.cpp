#include "QuorVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::uint32_t op (int number)
{
    return 1u << (number - 1);
}

constexpr float kModulationScale = 7.0f; // radians of phase deviation per unit of modulator output
constexpr float kFeedbackSmoothing = 0.5f;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kWheelCentre = 8192;
constexpr double kBendRangeSemitones = 2.0;
constexpr float kGlideMsPerUnitSquared = 400.0f;
constexpr float kShortestGlideMs = 0.1f;
constexpr float kGlideEnableThreshold = 0.0001f;

double semitonesForWheel (int wheelPosition)
{
    return static_cast<double> (wheelPosition - kWheelCentre) * (1.0 / 8192.0) * kBendRangeSemitones;
}
} // namespace

// Rows: "Chain", "Twin Stack", "3→Carrier", "Y-Stack", "Parallel", "Additive".
const std::uint32_t QuorVoice::kEdge[kNumAlgorithms][kNumOperators] = {
    { op (2), op (3), op (4), 0 },          { op (2), 0, op (4), 0 }, { op (2) | op (3) | op (4), 0, 0, 0 },
    { op (2) | op (3), op (4), op (4), 0 }, { op (3), op (4), 0, 0 }, { 0, 0, 0, 0 },
};

const std::uint32_t QuorVoice::kCarrier[kNumAlgorithms] = {
    op (1), op (1) | op (3), op (1), op (1), op (1) | op (2), op (1) | op (2) | op (3) | op (4),
};

QuorVoice::QuorVoice (const VoiceParams* voiceParams) : params (voiceParams) {}

bool QuorVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<QuorSound*> (sound) != nullptr;
}

void QuorVoice::prepare (double sampleRate)
{
    setCurrentPlaybackSampleRate (sampleRate);

    for (auto& o : ops)
        o.sampleRate = sampleRate;

    for (auto& env : envs)
        env.setSampleRate (sampleRate);
}

double QuorVoice::glideCoefficient (float glide, double sampleRate)
{
    const float glideMs = glide * glide * kGlideMsPerUnitSquared;

    if (glideMs < kShortestGlideMs)
        return 1.0;

    return 1.0 - std::exp (-1.0 / (sampleRate * glideMs * 0.001));
}

void QuorVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    velocityGain = velocity * 0.75f + 0.25f;
    pitchBendSemitones = semitonesForWheel (currentPitchWheelPosition);
    targetFrequency = 440.0 * std::exp2 ((midiNoteNumber - 69) / 12.0);

    if (currentFrequency <= 0.0 || params->glide->load() < kGlideEnableThreshold)
        currentFrequency = targetFrequency;

    for (auto& o : ops)
        o.phase = 0.0;

    feedbackMemory = 0.0f;
    updateEnvParams();

    for (auto& env : envs)
        env.noteOn();
}

void QuorVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        for (auto& env : envs)
            env.noteOff();
        return;
    }

    for (auto& env : envs)
        env.reset();

    clearCurrentNote();
}

void QuorVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchBendSemitones = semitonesForWheel (newPitchWheelValue);
}

void QuorVoice::controllerMoved (int, int) {}

juce::ADSR::Parameters QuorVoice::envParamsOf (int o) const noexcept
{
    return { params->attack[(size_t) o]->load(),
             params->decay[(size_t) o]->load(),
             params->sustain[(size_t) o]->load(),
             params->release[(size_t) o]->load() };
}

void QuorVoice::updateEnvParams()
{
    for (int o = 0; o < kNumOperators; ++o)
        envs[(size_t) o].setParameters (envParamsOf (o));
}

// juce::ADSR::setParameters recomputes a releasing envelope's rate from the sustain level (and
// goes idle at once when it is 0), so settings are re-applied only when a knob really moved.
void QuorVoice::updateChangedEnvParams()
{
    for (int o = 0; o < kNumOperators; ++o)
    {
        auto& env = envs[(size_t) o];
        const auto wanted = envParamsOf (o);
        const auto& held = env.getParameters();

        if (wanted.attack != held.attack || wanted.decay != held.decay || wanted.sustain != held.sustain
            || wanted.release != held.release)
            env.setParameters (wanted);
    }
}

int QuorVoice::currentAlgorithm() const noexcept
{
    return juce::jlimit (0, kNumAlgorithms - 1, static_cast<int> (params->algo->load()));
}

bool QuorVoice::carriersIdle (int algorithm) const noexcept
{
    for (int o = 0; o < kNumOperators; ++o)
        if ((kCarrier[algorithm] & op (o + 1)) != 0 && envs[(size_t) o].isActive())
            return false;

    return true;
}

void QuorVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (carriersIdle (currentAlgorithm()))
        return;

    updateChangedEnvParams();

    std::array<float, kNumOperators> ratio {}, level {};
    for (size_t o = 0; o < (size_t) kNumOperators; ++o)
    {
        ratio[o] = params->ratio[o]->load();
        level[o] = params->level[o]->load();
    }
    const int algorithm = currentAlgorithm();
    const float feedback = params->feedback->load();
    const float glide = params->glide->load();

    const auto carriers = kCarrier[algorithm];
    const auto& edges = kEdge[algorithm];
    const int carrierCount = std::max (1, juce::countNumberOfBits (carriers & 15u));
    const float outputScale = 1.0f / std::sqrt (static_cast<float> (carrierCount));
    const double glideStep = glideCoefficient (glide, getSampleRate());
    const double bendRatio = std::exp2 (pitchBendSemitones / 12.0);

    const int numChannels = outputBuffer.getNumChannels();
    float* left = numChannels > 0 ? outputBuffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? outputBuffer.getWritePointer (1) : nullptr;

    for (int n = 0; n < numSamples; ++n)
    {
        currentFrequency += (targetFrequency - currentFrequency) * glideStep;
        const double f = currentFrequency * bendRatio;

        // Operator 4 first: every modulator is higher-numbered than its target, so it reaches
        // the target in the same sample. Only feedback is a sample late.
        std::array<float, kNumOperators> out {};
        for (int i = kNumOperators - 1; i >= 0; --i)
        {
            const auto o = (size_t) i;
            auto& oscillator = ops[o];
            oscillator.phaseIncrement = ratio[o] * f / oscillator.sampleRate;

            float m = 0.0f;
            if (i < kNumOperators - 1)
            {
                for (int k = i + 1; k < kNumOperators; ++k)
                    if ((edges[o] & op (k + 1)) != 0)
                        m += out[(size_t) k] * level[(size_t) k] * kModulationScale;
            }
            else if (feedback > 0.0f)
            {
                m += feedbackMemory * feedback * kModulationScale;
            }

            const double p = oscillator.phase;
            oscillator.phase = p + oscillator.phaseIncrement;
            if (oscillator.phase >= 1.0)
                oscillator.phase -= 1.0;

            const auto s = static_cast<float> (std::sin (kTwoPi * p + m));
            out[o] = envs[o].getNextSample() * s;

            if (i == kNumOperators - 1)
                feedbackMemory = (out[o] + feedbackMemory) * kFeedbackSmoothing;
        }

        if (tap != nullptr && tapWritten < tapCapacity)
            std::copy (out.begin(), out.end(), tap + 4 * tapWritten++);

        float sum = 0.0f;
        for (size_t c = 0; c < (size_t) kNumOperators; ++c)
            if ((carriers & op ((int) c + 1)) != 0)
                sum += out[c] * level[c];

        const float v = velocityGain * outputScale * sum;

        if (left != nullptr)
            left[startSample + n] += v;
        if (right != nullptr)
            right[startSample + n] += v;
    }

    if (carriersIdle (currentAlgorithm()))
        clearCurrentNote();
}
