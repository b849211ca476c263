#pragma once

#include "VoiceBank.h"

namespace engine
{
// Renders numSamples (at most VoiceRenderer::kChunk) of the given lanes together, on the
// current vector target, into outputs[i] for lanes[i] (overwriting). Every lane's samples and
// state are bit for bit what VoiceBank::renderLane gives.
void renderLanes (VoiceBank& bank,
                  const ParameterSnapshot& snapshot,
                  const int* lanes,
                  int numLanes,
                  float* const* outputs,
                  int numSamples) noexcept;
} // namespace engine
