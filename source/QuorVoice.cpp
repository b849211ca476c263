/*
 * Implements the voice adapter: each framework callback is forwarded to the bank together with
 * this voice's lane, and the parameters are read afresh at note start and for each rendering call.
 * Rendering is split into beginRendering and endRendering, so that QuorSynth can render every lane
 * together between the two halves; renderNextBlock runs both halves itself for a single voice. The
 * note is cleared either at once by a stopNote without tail-off, or after rendering once the
 * carriers have gone idle.
 */
#include "QuorVoice.h"

#include <typeinfo>

QuorVoice::QuorVoice (const VoiceParams* voiceParams)
    : params (voiceParams), ownBank (std::make_unique<engine::VoiceBank>()), bank (*ownBank), lane (0)
{
}

QuorVoice::QuorVoice (const VoiceParams* voiceParams, engine::VoiceBank& sharedBank, int laneIndex)
    : params (voiceParams), bank (sharedBank), lane (laneIndex)
{
}

bool QuorVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    // Asked of every voice for every note: the exact type (nothing derives from QuorSound) is a
    // cheaper question than a dynamic_cast.
    return sound != nullptr && typeid (*sound) == typeid (QuorSound);
}

void QuorVoice::prepare (double sampleRate)
{
    setCurrentPlaybackSampleRate (sampleRate);
    bank.prepare (lane, sampleRate);
}

void QuorVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    bank.startNote (lane, midiNoteNumber, velocity, currentPitchWheelPosition, params->read());
}

void QuorVoice::stopNote (float, bool allowTailOff)
{
    bank.stopNote (lane, allowTailOff);

    // With tail-off the note stays current and is cleared later by endRendering, once the carriers
    // fall idle.
    if (! allowTailOff)
        clearCurrentNote();
}

void QuorVoice::pitchWheelMoved (int newPitchWheelValue)
{
    bank.pitchWheelMoved (lane, newPitchWheelValue);
}

void QuorVoice::controllerMoved (int, int) {}

bool QuorVoice::beginRendering (const engine::VoiceSettings& settings) noexcept
{
    // The check comes before applySettings, so an idle lane never takes the settings.
    if (bank.carriersIdle (lane, settings.algorithm))
        return false;

    bank.applySettings (lane, settings);
    return true;
}

void QuorVoice::endRendering (const engine::VoiceSettings& settings) noexcept
{
    // Checked after this block's samples, so a release that ends within the block frees the voice
    // now.
    if (bank.carriersIdle (lane, settings.algorithm))
        clearCurrentNote();
}

void QuorVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    const auto settings = params->read();
    if (! beginRendering (settings))
        return;

    const int numChannels = outputBuffer.getNumChannels();
    float* left = numChannels > 0 ? outputBuffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? outputBuffer.getWritePointer (1) : nullptr;

    // Fixed chunks keep the stack buffers bounded; 600 samples render as 256, 256, then 88.
    constexpr int kChunk = 256;
    float voice[kChunk];
    float operators[engine::kNumOperators * kChunk];

    for (int done = 0; done < numSamples; done += kChunk)
    {
        const int length = std::min (kChunk, numSamples - done);
        const bool tapping = tap != nullptr && tapWritten < tapCapacity;
        bank.renderLane (lane, voice, length, tapping ? operators : nullptr);

        if (tapping)
        {
            // The tap stores kNumOperators values per sample, so both offsets scale by it, and
            // toCopy stops at capacity.
            const int toCopy = std::min (length, tapCapacity - tapWritten);
            std::copy (operators, operators + engine::kNumOperators * toCopy, tap + engine::kNumOperators * tapWritten);
            tapWritten += toCopy;
        }

        // The mono voice is added into the first two channels; any further channels are left
        // untouched.
        for (int n = 0; n < length; ++n)
        {
            if (left != nullptr)
                left[startSample + done + n] += voice[n];
            if (right != nullptr)
                right[startSample + done + n] += voice[n];
        }
    }

    endRendering (settings);
}
