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
    // The voices that can play the sound, oldest note first (start times are unique).
    std::array<juce::SynthesiserVoice*, engine::kMaxVoices> usable {};
    size_t count = 0;
    juce::SynthesiserVoice* low = nullptr; // lowest sounding note not released
    juce::SynthesiserVoice* top = nullptr; // highest sounding note not released

    for (auto* voice : voices)
    {
        if (count == usable.size() || ! voice->canPlaySound (soundToPlay))
            continue;

        usable[count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (usable.begin(),
               usable.begin() + (std::ptrdiff_t) count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b)
               { return a->wasStartedBefore (*b); });

    if (top == low) // a single held note: the lowest takes precedence
        top = nullptr;

    const auto* begin = usable.begin();
    const auto* end = begin + count;
    const auto first = [&] (auto&& suits) -> juce::SynthesiserVoice*
    {
        const auto* found = std::find_if (begin, end, suits);
        return found != end ? *found : nullptr;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* v = first ([&] (auto* voice) { return voice->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = first ([&] (auto* voice) { return unprotected (voice) && voice->isPlayingButReleased(); }))
        return v;
    if (auto* v = first ([&] (auto* voice) { return unprotected (voice) && ! voice->isKeyDown(); }))
        return v;
    if (auto* v = first ([&] (auto* voice) { return unprotected (voice); }))
        return v;

    // Only protected voices are left: the higher one goes (the bass note keeps priority).
    return top != nullptr ? top : low;
}
