#include "QuorSynth.h"

#include <algorithm>

QuorSynth::QuorSynth (const VoiceParams& voiceParams, engine::VoiceBank& voiceBank)
    : params (voiceParams), bank (voiceBank)
{
}

void QuorSynth::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    const auto settings = params.read();

    // The voices that sound, in voice order (all of them are QuorVoices on lanes of `bank`).
    std::array<QuorVoice*, engine::kMaxVoices> sounding {};
    std::array<int, engine::kMaxVoices> lanes {};
    int count = 0;
    for (auto* voice : voices)
    {
        auto* quorVoice = static_cast<QuorVoice*> (voice);
        if (count < engine::kMaxVoices && quorVoice->beginRendering (settings))
        {
            sounding[(size_t) count] = quorVoice;
            lanes[(size_t) count++] = quorVoice->getLane();
        }
    }

    if (count > 0)
        renderer.render (bank, lanes.data(), count, outputAudio, startSample, numSamples);

    for (int i = 0; i < count; ++i)
        sounding[(size_t) i]->endRendering (settings);
}

void QuorSynth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
    {
        if (voice->getCurrentlyPlayingNote() != midiNoteNumber || ! voice->isPlayingChannel (midiChannel))
            continue;

        if (auto sound = voice->getCurrentlyPlayingSound())
        {
            if (sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel))
            {
                voice->setKeyDown (false);

                if (! (voice->isSustainPedalDown() || voice->isSostenutoPedalDown()))
                    stopVoice (voice, velocity, allowTailOff);
            }
        }
    }
}

juce::SynthesiserVoice* QuorSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    // The voices that can play the sound, with what the rules ask of them.
    struct Candidate
    {
        juce::SynthesiserVoice* voice;
        int note;
        bool released, keyDown;
    };
    std::array<Candidate, engine::kMaxVoices> usable {};
    size_t count = 0;
    juce::SynthesiserVoice* low = nullptr; // lowest sounding note not released
    juce::SynthesiserVoice* top = nullptr; // highest sounding note not released

    for (auto* voice : voices)
    {
        if (count == usable.size() || ! voice->canPlaySound (soundToPlay))
            continue;

        const auto note = voice->getCurrentlyPlayingNote();
        const bool released = voice->isPlayingButReleased();
        usable[count++] = { voice, note, released, voice->isKeyDown() };

        if (! released)
        {
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (top == low) // a single held note: the lowest takes precedence
        top = nullptr;

    // The oldest voice a rule allows (start times are unique, so "the first in order of age" is
    // the oldest of those allowed; no sort needed).
    const auto oldest = [&] (auto&& allowed) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* found = nullptr;
        for (size_t i = 0; i < count; ++i)
            if (allowed (usable[i]) && (found == nullptr || usable[i].voice->wasStartedBefore (*found)))
                found = usable[i].voice;
        return found;
    };
    const auto unprotected = [&] (const Candidate& c) { return c.voice != low && c.voice != top; };

    if (auto* v = oldest ([&] (const Candidate& c) { return c.note == midiNoteNumber; }))
        return v;
    if (auto* v = oldest ([&] (const Candidate& c) { return unprotected (c) && c.released; }))
        return v;
    if (auto* v = oldest ([&] (const Candidate& c) { return unprotected (c) && ! c.keyDown; }))
        return v;
    if (auto* v = oldest ([&] (const Candidate& c) { return unprotected (c); }))
        return v;

    // Only protected voices are left: the higher one goes (the bass note keeps priority).
    return top != nullptr ? top : low;
}
