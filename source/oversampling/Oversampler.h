#pragma once

#include "Factors.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace oversampling
{
// Brings a signal rendered at `factor` times the host's rate back to it: a cascade of linear-phase
// half-band FIR stages (JUCE's Oversampling), each stopping more than 130 dB, so that what the
// voices make above the host's band is gone before it can fold into it. The caller renders into
// the block that prepare() provides, then calls decimate(). Everything is allocated in prepare().
class Oversampler
{
public:
    // For blocks of up to maxBlock samples at the host's rate. Allocates.
    void prepare (int numChannels, int factor, int maxBlock);

    int factor() const noexcept { return factorValue; }

    // The delay the decimation adds, in samples at the host's rate (linear phase: the same at
    // every frequency), rounded; what a host is told and what an offline render skips.
    int latency() const noexcept { return latencySamples; }

    // The most the decimator can raise a peak: the sum of the magnitudes of its impulse response
    // at the voices' rate (a low-pass overshoots a saturated wave a little).
    float peakGain() const noexcept { return peakGainValue; }

    void reset() noexcept;

    // The oversampled block (numSamples × factor samples per channel) to render into; its
    // contents are undefined until written.
    juce::dsp::AudioBlock<float> blockToRender (int numSamples) noexcept;

    // Decimates what was rendered into blockToRender (numSamples) into `out`.
    void decimate (float* const* out, int numChannels, int numSamples) noexcept;

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> stages;
    juce::AudioBuffer<float> silence;
    int factorValue = 1;
    int latencySamples = 0;
    float peakGainValue = 1.0f;

    float measurePeakGain();
    int channels = 0;
};
} // namespace oversampling
