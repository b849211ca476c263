#pragma once

#include "QuorVoice.h"
#include "engine/VoiceRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser (voice allocation, stealing, sub-blocks between MIDI events,
// pedals and wheel as it has them), with one change: within a sub-block all sounding voices
// are rendered together by the engine (reading the parameters once), then added into the buffer
// in voice order, so every float sum happens in the same order as when each voice renders alone.
class QuorSynth final : public juce::Synthesiser
{
public:
    QuorSynth (const VoiceParams& params, engine::VoiceBank& bank);

    // The framework's stealing rule (the oldest voice already on the note, then the oldest
    // released one, then the oldest without a key down, then the oldest unprotected one, the lowest
    // and highest held notes protected), without the heap: JUCE 7's own clears and refills an
    // array on every steal, which frees and allocates on the audio thread.
    juce::SynthesiserVoice*
        findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;

    // The framework's noteOff, step for step, without its consistency check. After "all notes
    // off" (controller 123) under a held sustain pedal, the framework has forgotten the pedal but
    // each voice still holds it (allNotesOff clears the one and not the others), so the check
    // fires on the next note-off of such a voice although nothing is wrong: the voice is already
    // releasing, and the note-off leaves it so, as the framework's handling does.
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;

protected:
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    const VoiceParams& params;
    engine::VoiceBank& bank;
    engine::VoiceRenderer renderer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorSynth)
};
