/*
 * Measures one frequency's amplitude in a span of a channel by correlating the Hann-windowed
 * samples with a cosine and a sine at that frequency.
 */
#include "SignalAnalysis.h"

#include <cmath>

namespace test
{
double toneAmplitude (const juce::AudioBuffer<float>& buffer,
                      int channel,
                      int start,
                      int length,
                      double frequencyHz,
                      double sampleRate)
{
    const double omega = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
    const float* x = buffer.getReadPointer (channel, start);
    double real = 0.0, imaginary = 0.0, windowSum = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / (length - 1));
        real += window * x[n] * std::cos (omega * n);
        imaginary -= window * x[n] * std::sin (omega * n);
        windowSum += window;
    }

    // Dividing by the window's sum undoes its gain, and the factor 2 restores the half that
    // belongs to the negative frequency, so a sine of amplitude A reads about A.
    return 2.0 * std::hypot (real, imaginary) / windowSum;
}
} // namespace test
