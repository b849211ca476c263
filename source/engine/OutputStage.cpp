#include "OutputStage.h"

#include "DriveShaper.h"
#include "RenderPath.h"
#include "SmoothedTarget.h"
#include "VectorShaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine
{
namespace
{
    constexpr double kSmoothingSeconds = 0.02;
    constexpr float kDriveGainRange = 23.0f; // drive 0..1 gives a gain of 1..24
} // namespace

float OutputStage::driveGain (float drive) noexcept
{
    return 1.0f + kDriveGainRange * drive;
}

float OutputStage::volumeGain (float volumeDb) noexcept
{
    return juce::Decibels::decibelsToGain (volumeDb);
}

float OutputStage::bound (float largestVolumeDb) noexcept
{
    // The worst case as the stage computes it: the shaper's mean of tanh at its rail (-1), less
    // tanh (bias), rescaled for drive 0 and scaled by the volume; then two float steps more for
    // the rounding a volume ramp accumulates on its way to the largest gain.
    const auto rail =
        static_cast<float> (-1.0 - DriveShaper::biasTanh()) * DriveShaper::normaliserFor (driveGain (0.0f));
    const float worst = std::fabs (rail * volumeGain (largestVolumeDb));
    const float up = std::numeric_limits<float>::infinity();
    return std::nextafter (std::nextafter (worst, up), up);
}

void OutputStage::prepare (double sampleRate) noexcept
{
    driveSmoothed.reset (sampleRate, kSmoothingSeconds);
    volumeSmoothed.reset (sampleRate, kSmoothingSeconds);

    // The smoothers start from what the knobs say at the first block, not from unity and not from
    // now: a host may restore the state or send values between here and that block (JUCE's LV2
    // wrapper prepares when the plug-in is created, before the host restores it), and the first
    // 20 ms would otherwise ramp from stale values.
    smoothersNeedStart = true;

    // As after silence, so that silence stays exactly 0 from the first sample on (no click).
    for (std::size_t slot = 0; slot < lastInput.size(); ++slot)
        DriveShaper::resetToSilence (lastInput[slot], lastIntegral[slot]);
}

float OutputStage::process (juce::AudioBuffer<float>& buffer,
                            int numSamples,
                            int numOutputChannels,
                            float drive,
                            float volumeDb) noexcept
{
    if (smoothersNeedStart)
    {
        driveSmoothed.setCurrentAndTargetValue (driveGain (drive));
        volumeSmoothed.setCurrentAndTargetValue (volumeGain (volumeDb));
        smoothersNeedStart = false;
    }

    shape (buffer, numSamples, drive);
    applyVolume (buffer, numSamples, numOutputChannels, volumeDb);

    return buffer.getNumChannels() > 0 && numSamples > 0 ? buffer.getMagnitude (0, numSamples) : 0.0f;
}

float OutputStage::normaliserFor (float gain) noexcept
{
    if (gain != normaliserGain)
    {
        normaliserGain = gain;
        normaliser = DriveShaper::normaliserFor (gain);
    }
    return normaliser;
}

void OutputStage::shape (juce::AudioBuffer<float>& buffer, int numSamples, float drive) noexcept
{
    setSmoothedTarget (driveSmoothed, driveGain (drive));

    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    // Two channels that hold the same samples and have seen the same ones before (the voices
    // write both alike) come out alike: shape the first, copy it to the second.
    const bool twins = numChannels == 2 && lastInput[0] == lastInput[1] && lastIntegral[0] == lastIntegral[1]
                       && std::memcmp (channels[0], channels[1], sizeof (float) * (std::size_t) numSamples) == 0;

    const int shaped = twins ? 1 : numChannels;
    if (currentRenderPath() == RenderPath::vectorised && shaped <= 2)
    {
        // Channel after channel, each a run of frames: a channel's samples depend on each other
        // only through the shaper's memory, which the vector shaper carries from one to the next.
        float gains[kShaperRun], normalisers[kShaperRun];
        for (int done = 0; done < numSamples; done += kShaperRun)
        {
            const int length = std::min (kShaperRun, numSamples - done);
            if (driveSmoothed.isSmoothing())
            {
                for (int i = 0; i < length; ++i)
                {
                    gains[i] = driveSmoothed.getNextValue();
                    normalisers[i] = normaliserFor (gains[i]);
                }
            }
            else // every frame's getNextValue() would be the target
            {
                std::fill (gains, gains + length, driveSmoothed.getTargetValue());
                std::fill (normalisers, normalisers + length, normaliserFor (driveSmoothed.getTargetValue()));
            }
            for (int c = 0; c < shaped; ++c)
                shapeSamples (channels[c] + done,
                              gains,
                              normalisers,
                              length,
                              lastInput[(std::size_t) c],
                              lastIntegral[(std::size_t) c]);
        }
    }
    else
    {
        // Frame after frame, as the reference; every channel after the first shares the second
        // memory, in channel order within each frame.
        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = driveSmoothed.getNextValue();
            const float frameNormaliser = normaliserFor (gain);

            for (int c = 0; c < shaped; ++c)
            {
                const std::size_t slot = c == 0 ? 0 : 1;
                float& sample = channels[c][i];
                sample = DriveShaper::shape (sample, gain, frameNormaliser, lastInput[slot], lastIntegral[slot]);
            }
        }
    }

    if (twins)
    {
        std::memcpy (channels[1], channels[0], sizeof (float) * (std::size_t) numSamples);
        lastInput[1] = lastInput[0];
        lastIntegral[1] = lastIntegral[0];
    }
}

void OutputStage::applyVolume (juce::AudioBuffer<float>& buffer,
                               int numSamples,
                               int numOutputChannels,
                               float volumeDb) noexcept
{
    setSmoothedTarget (volumeSmoothed, volumeGain (volumeDb));

    const int numChannels = juce::jmin (buffer.getNumChannels(), numOutputChannels);
    float* const* channels = buffer.getArrayOfWritePointers();

    if (! volumeSmoothed.isSmoothing()) // every frame's getNextValue() would be the target
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c], volumeSmoothed.getTargetValue(), numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = volumeSmoothed.getNextValue();

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }
}
} // namespace engine
