#include "Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace oversampling
{
namespace
{
    constexpr float kFirstTransition = 0.06f;
    constexpr float kLaterTransition = 0.25f;
    constexpr float kStopbandDb = -130.0f;
} // namespace

std::vector<StageDesign> stagesFor (int factor)
{
    std::vector<StageDesign> designs;
    for (int stage = 0; (1 << stage) < factor; ++stage)
        designs.push_back ({ stage == 0 ? kFirstTransition : kLaterTransition, kStopbandDb });
    return designs;
}

void Oversampler::Stage::prepare (const StageDesign& design, int maxOutputs)
{
    const auto fir = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (design.transitionWidth,
                                                                                               design.stopbandDb);
    order = (int) fir->getFilterOrder();
    coefficients.assign (fir->getRawCoefficients(), fir->getRawCoefficients() + order + 1);

    // JUCE's stage keeps N = order + 1 inputs in a buffer shifted by two each output, the newest
    // even sample at N - 1: position p then holds the even sample (N - 1 - p) / 2 outputs back when
    // p has the parity of N - 1, and stays zero otherwise. Its centre tap reads the odd sample of
    // (N / 2 / 2 + 1) outputs back from a circular buffer.
    const int n = order + 1;
    evenDelay = (n - 1) / 2;
    oddDelay = n / 2 / 2 + 1;
    even.assign ((size_t) (evenDelay + maxOutputs), 0.0f);
    odd.assign ((size_t) (oddDelay + maxOutputs), 0.0f);
}

void Oversampler::Stage::reset() noexcept
{
    std::fill (even.begin(), even.end(), 0.0f);
    std::fill (odd.begin(), odd.end(), 0.0f);
}

void Oversampler::Stage::process (const float* input, float* out, int numOutputs) noexcept
{
    const int n = order + 1, half = n / 2;
    float* const e = even.data() + evenDelay; // e[i]: output i's even input; e[-d] its history
    float* const o = odd.data() + oddDelay;
    for (int i = 0; i < numOutputs; ++i)
    {
        e[i] = input[2 * i];
        o[i] = input[2 * i + 1];
        out[i] = 0.0f;
    }

    // Tap by tap over all outputs (each output's sum in JUCE's order: k = 0, 2, 4 ..., then the
    // centre), so the inner loops run over independent outputs.
    for (int k = 0; k < half; k += 2)
    {
        const float c = coefficients[(size_t) k];
        const float* const near = e - k / 2; // position n - k - 1: always of the newest parity
        if ((k - (n - 1)) % 2 == 0)
        {
            const float* const far = e - (n - 1 - k) / 2;
            for (int i = 0; i < numOutputs; ++i)
                out[i] += (far[i] + near[i]) * c;
        }
        else
        {
            for (int i = 0; i < numOutputs; ++i)
                out[i] += (0.0f + near[i]) * c;
        }
    }
    const float centre = coefficients[(size_t) half];
    for (int i = 0; i < numOutputs; ++i)
        out[i] += o[i - oddDelay] * centre;

    // The newest history to the front for the next block.
    std::copy (e + numOutputs - evenDelay, e + numOutputs, even.data());
    std::copy (o + numOutputs - oddDelay, o + numOutputs, odd.data());
}

void Oversampler::prepare (int factor, int maxBlock)
{
    jassert (isFactor (factor) && maxBlock > 0);
    factorValue = factor;

    const auto designs = stagesFor (factor);
    stages.resize (designs.size());
    double latency = 0.0;
    for (size_t s = 0; s < designs.size(); ++s)
    {
        // Stage s makes maxBlock × 2^s outputs from twice as many inputs.
        stages[s].prepare (designs[s], maxBlock << s);
        if (s > 0) // stage 0 writes into the caller's output
            stages[s].output.assign ((size_t) (maxBlock << s), 0.0f);
        latency += stages[s].order / 2.0 / (double) (2 << s); // half its order, at its input's rate
    }
    latencySamples = (int) std::lround (latency);
    maxBlockSize = maxBlock;

    peakGainValue = factor == 1 ? 1.0f : measurePeakGain();
    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}

void Oversampler::decimate (const float* rendered, float* out, int numSamples) noexcept
{
    if (stages.empty())
    {
        std::copy (rendered, rendered + numSamples, out);
        return;
    }
    // From the highest rate down: each stage halves what the one above it made.
    const float* input = rendered;
    for (size_t s = stages.size(); s-- > 0;)
    {
        const int outputs = numSamples << s;
        float* const target = s == 0 ? out : stages[s].output.data();
        stages[s].process (input, target, outputs);
        input = target;
    }
}

// An impulse at each of the factor's phases, its decimated response summed in magnitude: the
// response at the voices' rate, every tap once.
float Oversampler::measurePeakGain()
{
    constexpr int kResponseSamples = 2048; // at the host's rate: far longer than the filters
    const int block = std::min (maxBlockSize, 256);
    std::vector<float> out ((size_t) block), voices ((size_t) (block * factorValue));
    double sum = 0.0;
    for (int phase = 0; phase < factorValue; ++phase)
    {
        reset();
        for (int start = 0; start < kResponseSamples; start += block)
        {
            std::fill (voices.begin(), voices.end(), 0.0f);
            if (start == 0)
                voices[(size_t) phase] = 1.0f;
            decimate (voices.data(), out.data(), block);
            for (const float y : out)
                sum += std::abs (y);
        }
    }
    return (float) sum;
}
} // namespace oversampling
