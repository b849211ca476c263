#pragma once

#include "Factors.h"

#include <vector>

namespace oversampling
{
// The filter of each 2x stage, from the host's rate outward (stage 0 lands on the host's rate):
// its normalised transition width and its stop-band level, as JUCE's FilterDesign takes them.
struct StageDesign
{
    float transitionWidth;
    float stopbandDb;
};

// The stages a factor takes: the first (the one that lands on the host's rate) has the narrow
// transition: its pass band reaches 0.22 of its input rate (21 kHz at 48 kHz), its stop band
// starts at 0.28 — what lies between folds above 20 kHz. The later stages only have to keep what
// would fold below 20 kHz away, so their transitions are wide and their filters short. Every
// stage stops more than 130 dB.
std::vector<StageDesign> stagesFor (int factor);

// Brings one channel rendered at `factor` times the host's rate back to it: a cascade of
// linear-phase half-band FIR stages, each designed by JUCE's FilterDesign and applied as JUCE's
// Oversampling applies it on its way down — the same products and sums in the same order, so the
// same samples (a test holds the two equal bit for bit) — but several outputs at a time from a
// linear history instead of one at a time through a shifted buffer, and without the up-sampling
// pass JUCE's class makes first. Everything is allocated in prepare().
class Oversampler
{
public:
    // For blocks of up to maxBlock samples at the host's rate. Allocates.
    void prepare (int factor, int maxBlock);

    int factor() const noexcept { return factorValue; }

    // The delay the decimation adds, in samples at the host's rate (linear phase: the same at
    // every frequency), rounded; what a host is told and what an offline render skips.
    int latency() const noexcept { return latencySamples; }

    // The most the decimator can raise a peak: the sum of the magnitudes of its impulse response
    // at the voices' rate (a low-pass overshoots a saturated wave a little).
    float peakGain() const noexcept { return peakGainValue; }

    void reset() noexcept;

    // Decimates numSamples × factor samples rendered at the voices' rate into numSamples at the
    // host's rate.
    void decimate (const float* rendered, float* out, int numSamples) noexcept;

private:
    struct Stage
    {
        std::vector<float> coefficients; // the FIR's taps, as designed
        int order = 0;
        int evenDelay = 0;            // even input samples of history the taps reach back
        int oddDelay = 0;             // the centre tap's delay, in outputs
        std::vector<float> even, odd; // history, then the block's samples
        std::vector<float> output;    // this stage's output, the next stage's input (none for stage 0)

        void prepare (const StageDesign& design, int maxOutputs);
        void reset() noexcept;
        void process (const float* input, float* out, int numOutputs) noexcept;
    };

    std::vector<Stage> stages; // stage 0 lands on the host's rate
    int maxBlockSize = 0;
    int factorValue = 1;
    int latencySamples = 0;
    float peakGainValue = 1.0f;

    float measurePeakGain();
};
} // namespace oversampling
