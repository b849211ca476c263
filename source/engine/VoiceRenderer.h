#pragma once

#include "RenderPath.h"
#include "VectorKernels.h"
#include "VoiceBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace engine
{
// Renders several lanes of a voice bank, each with its patch, and adds their output into the
// first two channels of a buffer, lane after lane in the order given, so that every float sum
// happens in the same order as when each voice adds its own output. Takes the current render
// path (reference or vectorised). Holds the scratch it needs; allocates nothing while rendering.
class VoiceRenderer
{
public:
    static constexpr int kChunk = kKernelChunk; // samples rendered between additions into the buffer

    VoiceRenderer() noexcept { chooseVectorTarget(); }

    void render (VoiceBank& bank,
                 const int* lanes,
                 int numLanes,
                 juce::AudioBuffer<float>& buffer,
                 int startSample,
                 int numSamples) noexcept;

    // Renders numSamples (at most kChunk) of the lanes into scratch().voice[n][lane], on the
    // current path: for renderers that mix or shape lanes themselves.
    void renderChunk (VoiceBank& bank, LaneSet lanes, int numSamples) noexcept;
    const KernelScratch& scratch() const noexcept { return work; }
    KernelScratch& scratch() noexcept { return work; }

private:
    KernelScratch work {};
};
} // namespace engine
