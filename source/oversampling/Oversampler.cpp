#include "Oversampler.h"

#include <cmath>
#include <vector>

namespace oversampling
{
namespace
{
    // Each stage halves the rate. The first (the one that lands on the host's rate) has the narrow
    // transition: its pass band reaches 0.22 of its input rate (21 kHz at 48 kHz), its stop band
    // starts at 0.28 — what lies between folds above 20 kHz. The later stages only have to keep
    // what would fold below 20 kHz away, so their transitions are wide and their filters short.
    constexpr float kFirstTransition = 0.06f;
    constexpr float kLaterTransition = 0.25f;
    constexpr float kStopbandDb = -130.0f;
} // namespace

void Oversampler::prepare (int numChannels, int factor, int maxBlock)
{
    jassert (isFactor (factor) && numChannels > 0 && maxBlock > 0);
    factorValue = factor;
    channels = numChannels;

    // Up and down with the same filters: the (unused) up path then has the down path's delay,
    // and the down path's own delay is half of what JUCE reports for both.
    stages = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) numChannels);
    stages->clearOversamplingStages();
    for (int stage = 0; (1 << stage) < factor; ++stage)
    {
        const float transition = stage == 0 ? kFirstTransition : kLaterTransition;
        stages->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                      transition,
                                      kStopbandDb,
                                      transition,
                                      kStopbandDb);
    }
    if (factor == 1)
        stages->addDummyOversamplingStage();
    stages->initProcessing ((size_t) maxBlock);
    latencySamples = (int) std::lround (stages->getLatencyInSamples() / 2.0f);

    silence.setSize (numChannels, maxBlock);
    silence.clear();
    peakGainValue = factor == 1 ? 1.0f : measurePeakGain();
    reset();
}

// An impulse at each of the factor's phases, its decimated response summed in magnitude: the
// response at the voices' rate, every tap once.
float Oversampler::measurePeakGain()
{
    constexpr int kResponseSamples = 2048; // at the host's rate: far longer than the filters
    const int block = juce::jmin (silence.getNumSamples(), 256);
    std::vector<float> out ((size_t) block);
    double sum = 0.0;
    for (int phase = 0; phase < factorValue; ++phase)
    {
        reset();
        for (int start = 0; start < kResponseSamples; start += block)
        {
            auto voices = blockToRender (block);
            voices.clear();
            if (start == 0)
                voices.setSample (0, phase, 1.0f);
            std::vector<float*> outputs ((size_t) channels, out.data());
            decimate (outputs.data(), 1, block);
            for (const float y : out)
                sum += std::abs (y);
        }
    }
    return (float) sum;
}

void Oversampler::reset() noexcept
{
    if (stages != nullptr)
        stages->reset();
}

juce::dsp::AudioBlock<float> Oversampler::blockToRender (int numSamples) noexcept
{
    // The up path runs on silence only to size and expose the last stage's buffer, which the
    // voices then fill: JUCE's down path decimates what that buffer holds.
    juce::dsp::AudioBlock<float> input (silence.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
    return stages->processSamplesUp (input);
}

void Oversampler::decimate (float* const* out, int numChannels, int numSamples) noexcept
{
    juce::dsp::AudioBlock<float> output (out, (size_t) numChannels, (size_t) numSamples);
    stages->processSamplesDown (output);
}
} // namespace oversampling
