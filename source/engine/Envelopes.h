/*
 * Steps linear attack, decay, sustain and release envelopes for NumLanes independent lanes, each
 * field an array indexed by lane so that a vector kernel can load a run of lanes at once.
 * setParameters stores a lane's settings and recomputes its per-sample rates from that lane's
 * sample rate. noteOn enters the first stage whose rate is positive; noteOff derives a release
 * rate from the present value; nextSample advances one sample and returns the value. setSampleRate
 * only stores the rate, so setParameters must follow it for the new rate to reach the rates.
 */
#pragma once

#include "VoiceSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine
{
// Linear ADSR envelopes, one per lane, kept side by side so that many can step together. Each
// lane behaves exactly as a juce::ADSR: the same stages, the same single-precision arithmetic in
// the same order, the same rates recomputed from the same expressions (the tests hold every step
// against the framework's class). Lanes are voices; a voice has one of these per operator.
template <std::size_t NumLanes>
struct Envelopes
{
    // 32-bit values, so that the state array has the same lane width as the float arrays beside
    // it.
    enum State : std::int32_t
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    alignas (64) std::array<float, NumLanes> value {};
    alignas (64) std::array<std::int32_t, NumLanes> state {};
    alignas (64) std::array<float, NumLanes> attackRate {}, decayRate {}, releaseRate {};
    // Kept equal to settings[lane].sustain by the constructor and setParameters.
    alignas (64) std::array<float, NumLanes> sustainLevel {}; // the settings' sustain, read by every step
    std::array<EnvelopeSettings, NumLanes> settings {};
    std::array<double, NumLanes> sampleRate {};

    // Every lane starts idle, so recalculateRates only fills the rates and never moves a state
    // here.
    Envelopes()
    {
        sampleRate.fill (44100.0);
        for (std::size_t lane = 0; lane < NumLanes; ++lane)
        {
            sustainLevel[lane] = settings[lane].sustain;
            recalculateRates ((int) lane);
        }
    }

    void setSampleRate (int lane, double newRate) noexcept { sampleRate[(std::size_t) lane] = newRate; }

    void setParameters (int lane, const EnvelopeSettings& newSettings) noexcept
    {
        settings[(std::size_t) lane] = newSettings;
        sustainLevel[(std::size_t) lane] = newSettings.sustain;
        recalculateRates (lane);
    }

    bool isActive (int lane) const noexcept { return state[(std::size_t) lane] != idle; }

    void reset (int lane) noexcept
    {
        value[(std::size_t) lane] = 0.0f;
        state[(std::size_t) lane] = idle;
    }

    void noteOn (int lane) noexcept
    {
        const auto l = (std::size_t) lane;
        // The value is not reset, so a retrigger climbs from wherever the lane stands. A zero
        // attack time leaves attackRate at -1, which skips the attack stage.
        if (attackRate[l] > 0.0f)
        {
            state[l] = attack;
        }
        else if (decayRate[l] > 0.0f)
        {
            value[l] = 1.0f;
            state[l] = decay;
        }
        else
        {
            value[l] = settings[l].sustain;
            state[l] = sustain;
        }
    }

    void noteOff (int lane) noexcept
    {
        const auto l = (std::size_t) lane;
        if (state[l] == idle)
            return;

        if (settings[l].release > 0.0f)
        {
            // The rate comes from the present value, not from the sustain level, so the fall takes
            // the release time from any stage. Example: value 0.5, release 0.1 s at 44100 Hz gives
            // 0.5 / 4410, about 0.000113 per sample.
            releaseRate[l] = (float) (value[l] / (settings[l].release * sampleRate[l]));
            state[l] = release;
        }
        else
        {
            // With no release time the lane falls silent at once.
            reset (lane);
        }
    }

    float nextSample (int lane) noexcept
    {
        const auto l = (std::size_t) lane;
        switch (state[l])
        {
            case idle:
                // Idle leaves value untouched and reports 0.
                return 0.0f;
            case attack:
                value[l] += attackRate[l];
                if (value[l] >= 1.0f)
                {
                    value[l] = 1.0f;
                    goToNextState (lane);
                }
                break;
            case decay:
                value[l] -= decayRate[l];
                if (value[l] <= settings[l].sustain)
                {
                    value[l] = settings[l].sustain;
                    goToNextState (lane);
                }
                break;
            case sustain:
                // Re-read every sample, so a sustain change takes effect at once.
                value[l] = settings[l].sustain;
                break;
            case release:
                value[l] -= releaseRate[l];
                // goToNextState resets the lane, so the value returned is 0 and never below it.
                if (value[l] <= 0.0f)
                    goToNextState (lane);
                break;
            default:
                break;
        }
        return value[l];
    }

private:
    static float rate (float distance, float seconds, double sr) noexcept
    {
        // -1 marks a stage of zero or negative length. Example: distance 1 over 0.01 s at 44100 Hz
        // gives 1 / 441, about 0.00227 per sample.
        return seconds > 0.0f ? (float) (distance / (seconds * sr)) : -1.0f;
    }

    void recalculateRates (int lane) noexcept
    {
        const auto l = (std::size_t) lane;
        const auto& s = settings[l];
        attackRate[l] = rate (1.0f, s.attack, sampleRate[l]);
        // With sustain 1 the distance is 0, the rate 0, and noteOn and attack go straight to
        // sustain.
        decayRate[l] = rate (1.0f - s.sustain, s.decay, sampleRate[l]);
        releaseRate[l] = rate (s.sustain, s.release, sampleRate[l]);

        // A settings change mid-note leaves a stage whose rate has gone. It also leaves a decay
        // already at or below the new sustain level.
        if ((state[l] == attack && attackRate[l] <= 0.0f)
            || (state[l] == decay && (decayRate[l] <= 0.0f || value[l] <= s.sustain))
            || (state[l] == release && releaseRate[l] <= 0.0f))
            goToNextState (lane);
    }

    void goToNextState (int lane) noexcept
    {
        const auto l = (std::size_t) lane;
        // Sustain and idle have no next state here.
        if (state[l] == attack)
            state[l] = decayRate[l] > 0.0f ? decay : sustain;
        else if (state[l] == decay)
            state[l] = sustain;
        else if (state[l] == release)
            reset (lane);
    }
};
} // namespace engine
