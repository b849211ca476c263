/*
 * Snapshots every voice parameter's raw atomic value into one plain VoiceSettings, which the
 * engine then uses for a note or a block.
 */
#include "VoiceParams.h"

#include "engine/Routing.h"

#include <algorithm>

engine::VoiceSettings VoiceParams::read() const noexcept
{
    engine::VoiceSettings settings;
    for (std::size_t o = 0; o < (std::size_t) engine::kNumOperators; ++o)
    {
        settings.ratio[o] = ratio[o]->load();
        settings.level[o] = level[o]->load();
        settings.envelopes[o] = { attack[o]->load(), decay[o]->load(), sustain[o]->load(), release[o]->load() };
    }
    // The cast truncates toward zero, so a stored 2.7 gives algorithm 2.
    settings.algorithm = std::clamp (static_cast<int> (algo->load()), 0, engine::kNumAlgorithms - 1);
    settings.feedback = feedback->load();
    settings.glide = glide->load();
    return settings;
}
