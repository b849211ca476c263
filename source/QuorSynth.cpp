#include "QuorSynth.h"

QuorSynth::QuorSynth (const VoiceParams& voiceParams, engine::VoiceBank& voiceBank)
    : params (voiceParams), bank (voiceBank)
{
}

void QuorSynth::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    if (engine::currentRenderPath() == engine::RenderPath::reference)
    {
        juce::Synthesiser::renderVoices (outputAudio, startSample, numSamples); // each voice alone
        return;
    }

    const auto snapshot = engine::ParameterSnapshot::read (params);

    // The voices that sound, in voice order (all of them are QuorVoices on lanes of `bank`).
    std::array<QuorVoice*, engine::kMaxVoices> sounding {};
    std::array<int, engine::kMaxVoices> lanes {};
    int count = 0;
    for (auto* voice : voices)
    {
        auto* quorVoice = static_cast<QuorVoice*> (voice);
        if (count < engine::kMaxVoices && quorVoice->beginRendering (snapshot))
        {
            sounding[(size_t) count] = quorVoice;
            lanes[(size_t) count++] = quorVoice->getLane();
        }
    }

    if (count > 0)
        renderer.render (bank, snapshot, lanes.data(), count, outputAudio, startSample, numSamples);

    for (int i = 0; i < count; ++i)
        sounding[(size_t) i]->endRendering (snapshot);
}
