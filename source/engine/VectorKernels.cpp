#include "VectorKernels.h"

namespace engine
{
void renderLanes (VoiceBank& bank,
                  const ParameterSnapshot& snapshot,
                  const int* lanes,
                  int numLanes,
                  float* const* outputs,
                  int numSamples) noexcept
{
    for (int i = 0; i < numLanes; ++i)
        bank.renderLane (lanes[i], snapshot, outputs[i], numSamples);
}
} // namespace engine
