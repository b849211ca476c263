#pragma once

#include "QuorVoice.h"
#include "engine/VoiceRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser (voice allocation, stealing, sub-blocks between MIDI events,
// pedals and wheel as it has them), with one change: within a sub-block all sounding voices
// are rendered together by the engine, then added into the buffer in voice order, so every
// float sum happens in the same order as when each voice renders alone.
class QuorSynth final : public juce::Synthesiser
{
public:
    QuorSynth (const VoiceParams& params, engine::VoiceBank& bank);

protected:
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    const VoiceParams& params;
    engine::VoiceBank& bank;
    engine::VoiceRenderer renderer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorSynth)
};
