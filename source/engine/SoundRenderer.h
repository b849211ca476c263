#pragma once

#include "OutputStage.h"
#include "VoiceBank.h"
#include "VoiceRenderer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace engine
{
// One sound: a note on a patch, through an output stage of its own.
struct Sound
{
    VoiceSettings voice;
    float drive = 0.0f;    // 0..1
    float volumeDb = 0.0f; // decibels
    int note = 60;
    float velocity = 1.0f;     // 0..1, as the synthesiser hands it to a voice
    int wheel = 8192;          // the pitch wheel at the note's start
    std::int64_t release = -1; // the sample at which the note is released; -1: held to the end
};

// Renders independent sounds side by side, each on a lane of its own with its own patch and its
// own output stage (drive, smoothed volume), each into a buffer of its own: what the plug-in
// renders when it plays that one note alone, on either channel. The note starts at the first
// sample; at `release` it is released (allowing its tail), as a note-off there does. A lane
// whose carriers are all idle stops sounding, as the plug-in's voice does: it adds nothing more.
//
// Exact: the voices render on the current path (the vectorised one takes every lane with its own
// patch, bit for bit the reference voice), each sound's samples go into a silent buffer as the
// synthesiser adds a voice into a cleared one, and each goes through an OutputStage of its own.
// Allocates when constructed, not when rendering.
class SoundRenderer
{
public:
    SoundRenderer();

    // count sounds (at most kMaxVoices) at sampleRate, numSamples each; outputs[i] receives
    // sound i's samples.
    void render (const Sound* sounds, int count, double sampleRate, float* const* outputs, std::int64_t numSamples);

private:
    struct State
    {
        VoiceBank bank;
        VoiceRenderer renderer;
        std::array<OutputStage, kLaneCount> stages;
    };
    std::unique_ptr<State> state;
};
} // namespace engine
