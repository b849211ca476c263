/*
 * Renders voice-bank lanes a chunk at a time into the renderer's scratch, on whichever path
 * currentRenderPath() names, then adds the listed lanes into the buffer's first two channels. One
 * scratch serves every chunk, so each chunk's sums are made before the next renderChunk overwrites
 * it.
 */
#include "VoiceRenderer.h"

#include <cstring>

namespace engine
{
void VoiceRenderer::renderChunk (VoiceBank& bank, LaneSet lanes, int numSamples) noexcept
{
    // The vectorised kernels render every lane in the mask at once; whatever renderLanes returns
    // is handed to noteRenderedPath.
    if (currentRenderPath() == RenderPath::vectorised)
    {
        noteRenderedPath (renderLanes (bank, lanes, numSamples, work));
        return;
    }

    // Reference path: each lane in the mask renders alone through the bank, then is transposed
    // into the sample-major scratch.
    float out[kChunk];
    for (int lane = 0; lane < kMaxVoices; ++lane)
        if (((lanes >> lane) & 1u) != 0)
        {
            bank.renderLane (lane, out, numSamples);
            for (int n = 0; n < numSamples; ++n)
                work.voice[n][lane] = out[n];
        }
    noteRenderedPath (0);
}

void VoiceRenderer::render (VoiceBank& bank,
                            const int* lanes,
                            int numLanes,
                            juce::AudioBuffer<float>& buffer,
                            int startSample,
                            int numSamples) noexcept
{
    if (numLanes <= 0)
        return;

    const int numChannels = buffer.getNumChannels();
    float* left = numChannels > 0 ? buffer.getWritePointer (0, startSample) : nullptr;
    float* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    // Bit i of the mask marks lane i, which is the form renderChunk takes.
    LaneSet set = 0;
    for (int i = 0; i < numLanes; ++i)
        set |= LaneSet { 1 } << lanes[i];

    for (int done = 0; done < numSamples; done += kChunk)
    {
        // The last chunk holds whatever is left, so numSamples need not be a multiple of kChunk.
        const int length = std::min (kChunk, numSamples - done);
        renderChunk (bank, set, length);

        // The voices add their outputs in voice order within each sample. Both channels receive
        // the same additions: when they start alike (the synthesiser renders into a cleared
        // buffer), they end alike, and the sums are made once.
        const bool twins = left != nullptr && right != nullptr && left != right
                           && std::memcmp (left + done, right + done, sizeof (float) * (size_t) length) == 0;
        // Left is handled before right, so when the channels were twins, right can take left's
        // finished sums by copy.
        for (auto* channel : { left, right })
        {
            if (channel == nullptr)
                continue;
            if (channel == right && twins)
            {
                std::memcpy (right + done, left + done, sizeof (float) * (size_t) length);
                continue;
            }
            if (currentRenderPath() == RenderPath::vectorised)
            {
                addLanes (work, lanes, numLanes, channel + done, length);
                continue;
            }
            for (int n = 0; n < length; ++n)
            {
                // Starting from the sample already in the channel and adding lanes one at a time
                // in list order keeps the same float order as voices mixing themselves.
                float sum = channel[done + n];
                for (int i = 0; i < numLanes; ++i)
                    sum += work.voice[n][lanes[i]];
                channel[done + n] = sum;
            }
        }
    }
}
} // namespace engine
