#include "SoundRenderer.h"

#include <algorithm>

namespace engine
{
namespace
{
    // The output stages go through the samples in blocks of this size, as the plug-in's do in a
    // host's blocks (their settings are read once per block; the sounds' never change).
    constexpr int kStageBlock = 512;
} // namespace

SoundRenderer::SoundRenderer() : state (std::make_unique<State>()) {}

void SoundRenderer::render (const Sound* sounds,
                            int count,
                            double sampleRate,
                            float* const* outputs,
                            std::int64_t numSamples)
{
    count = std::clamp (count, 0, kMaxVoices);
    auto& bank = state->bank;
    bank = VoiceBank(); // no lane remembers a pitch to glide from

    LaneSet sounding = 0;
    for (int lane = 0; lane < count; ++lane)
    {
        const auto& sound = sounds[lane];
        bank.prepare (lane, sampleRate);
        bank.startNote (lane, sound.note, sound.velocity, sound.wheel, sound.voice);
        sounding |= LaneSet { 1 } << lane;
    }

    for (std::int64_t done = 0; done < numSamples;)
    {
        // Releases land where they are due: a chunk ends before the next one.
        std::int64_t length = std::min<std::int64_t> (VoiceRenderer::kChunk, numSamples - done);
        for (int lane = 0; lane < count; ++lane)
        {
            const auto release = sounds[lane].release;
            if (release == done)
                bank.stopNote (lane, true);
            else if (release > done)
                length = std::min (length, release - done);
        }

        // A lane sounds while a carrier of its algorithm is active, as the plug-in's voice does;
        // once it stops, it adds +0 into silence: its samples are +0 from then on.
        for (int lane = 0; lane < count; ++lane)
            if (((sounding >> lane) & 1u) != 0 && bank.carriersIdle (lane, sounds[lane].voice.algorithm))
                sounding &= ~(LaneSet { 1 } << lane);

        float* at[kLaneCount] = {};
        for (int lane = 0; lane < count; ++lane)
        {
            at[lane] = outputs[lane] + done;
            if (((sounding >> lane) & 1u) == 0)
                std::fill (at[lane], at[lane] + length, 0.0f);
        }
        if (sounding != 0)
        {
            state->renderer.renderChunk (bank, sounding, (int) length);
            spreadLanes (state->renderer.scratch(), sounding, at, (int) length);
        }
        done += length;
    }

    for (int lane = 0; lane < count; ++lane)
    {
        auto& stage = state->stages[(std::size_t) lane];
        stage.prepare (sampleRate);
        for (std::int64_t done = 0; done < numSamples; done += kStageBlock)
        {
            const int length = (int) std::min<std::int64_t> (kStageBlock, numSamples - done);
            float* channel = outputs[lane] + done;
            juce::AudioBuffer<float> buffer (&channel, 1, length);
            stage.process (buffer, length, 1, sounds[lane].drive, sounds[lane].volumeDb);
        }
    }
}
} // namespace engine
