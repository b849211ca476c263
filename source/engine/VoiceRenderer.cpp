#include "VoiceRenderer.h"

#include "VectorKernels.h"

namespace engine
{
void VoiceRenderer::render (VoiceBank& bank,
                            const ParameterSnapshot& snapshot,
                            const int* lanes,
                            int numLanes,
                            juce::AudioBuffer<float>& buffer,
                            int startSample,
                            int numSamples) noexcept
{
    const int numChannels = buffer.getNumChannels();
    float* left = numChannels > 0 ? buffer.getWritePointer (0, startSample) : nullptr;
    float* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    float* outputs[kMaxVoices];
    for (int i = 0; i < numLanes; ++i)
        outputs[i] = laneOutput[i];

    for (int done = 0; done < numSamples; done += kChunk)
    {
        const int length = std::min (kChunk, numSamples - done);
        renderLanes (bank, snapshot, lanes, numLanes, outputs, length, scratch);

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
}
} // namespace engine
