#include "DriveShaper.h"

#include <cmath>

namespace DriveShaper
{
namespace
{
    // Up to here cosh fits in a double (it overflows near 710); beyond, the overflow-free form.
    constexpr double kDirectLogCoshLimit = 700.0;
    constexpr double kLn2 = 0.69314718055994530942;
    constexpr double kMidpointWidth = 1.0e-6;

    double tanhAtRunTime (double x) noexcept
    {
        volatile double argument = x; // keeps the compiler from folding the call
        return std::tanh (argument);
    }

    // Initialised when the library loads, so the audio thread never meets a static guard.
    const double kBiasTanh = tanhAtRunTime (static_cast<double> (kBias));
} // namespace

double logCosh (double x) noexcept
{
    const double magnitude = std::fabs (x);

    if (magnitude <= kDirectLogCoshLimit)
        return std::log (std::cosh (x));

    return magnitude + std::log1p (std::exp (-2.0 * magnitude)) - kLn2;
}

void resetToSilence (double& lastInput, double& lastIntegral) noexcept
{
    lastInput = static_cast<double> (kBias);
    lastIntegral = logCosh (lastInput);
}

double biasTanh() noexcept
{
    return kBiasTanh;
}

float normaliserFor (float gain) noexcept
{
    return static_cast<float> (1.0 / std::tanh (static_cast<double> (gain)));
}

float shape (float sample, float gain, float normaliser, double& lastInput, double& lastIntegral) noexcept
{
    const double x = static_cast<double> (sample) * static_cast<double> (gain) + static_cast<double> (kBias);
    // The memory always holds logCosh (lastInput): a repeated argument (silence) needs no new one.
    const double integral = x == lastInput ? lastIntegral : logCosh (x);
    const double step = x - lastInput;

    // Mean of tanh between the previous and the current argument; the midpoint value where the
    // interval is too narrow for the difference quotient to be accurate.
    const double y =
        std::fabs (step) < kMidpointWidth ? std::tanh ((lastInput + x) * 0.5) : (integral - lastIntegral) / step;

    lastInput = x;
    lastIntegral = integral;

    return static_cast<float> (y - biasTanh()) * normaliser;
}
} // namespace DriveShaper
