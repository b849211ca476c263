#include "VoiceRenderer.h"

namespace engine
{
void VoiceRenderer::render (VoiceBank& bank,
                            const int* lanes,
                            int numLanes,
                            juce::AudioBuffer<float>& buffer,
                            int startSample,
                            int numSamples) noexcept
{
    const int numChannels = buffer.getNumChannels();
    float* left = numChannels > 0 ? buffer.getWritePointer (0, startSample) : nullptr;
    float* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;
    const bool reference = currentRenderPath() == RenderPath::reference;

    float* outputs[kMaxVoices];
    for (int i = 0; i < numLanes; ++i)
        outputs[i] = laneOutput[i];

    long long target = 0;
    for (int done = 0; done < numSamples; done += kChunk)
    {
        const int length = std::min (kChunk, numSamples - done);
        if (reference)
        {
            for (int i = 0; i < numLanes; ++i)
                bank.renderLane (lanes[i], outputs[i], length);
        }
        else
        {
            target = renderLanes (bank, lanes, numLanes, outputs, length, scratch);
        }

        // Voice order within each sample, as if each voice had added its output in turn.
        for (int n = 0; n < length; ++n)
        {
            if (left != nullptr)
            {
                float sum = left[done + n];
                for (int i = 0; i < numLanes; ++i)
                    sum += laneOutput[i][n];
                left[done + n] = sum;
            }
            if (right != nullptr)
            {
                float sum = right[done + n];
                for (int i = 0; i < numLanes; ++i)
                    sum += laneOutput[i][n];
                right[done + n] = sum;
            }
        }
    }

    if (numLanes > 0 && numSamples > 0)
        noteRenderedPath (target);
}
} // namespace engine
