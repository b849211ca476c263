#pragma once

// The output saturation: tanh of (sample × drive gain + bias), anti-aliased with the first-order
// antiderivative method, and rescaled so that the drive gain sets colour more than level.
namespace DriveShaper
{
// The bias, held in single precision as the sound was voiced with it.
constexpr float kBias = 0.3f;

// ln(cosh(x)), the antiderivative of tanh; finite for every finite x.
double logCosh (double x) noexcept;

// The memory a channel has after silence: the argument of a silent sample (the bias, widened to
// double) and its ln(cosh). Starting from it, a silent first sample is exactly 0.
void resetToSilence (double& lastInput, double& lastIntegral) noexcept;

// tanh(kBias) evaluated by libm at run time, so it matches the midpoint rule's tanh bit for bit
// (a compile-time fold may differ in the last place, and silence would then not be exactly 0).
double biasTanh() noexcept;

// Shapes one sample: gain is the frame's drive gain g, normaliser the frame's normaliserFor (g).
// lastInput and lastIntegral are the channel's memory: the previous argument and its ln(cosh).
float shape (float sample, float gain, float normaliser, double& lastInput, double& lastIntegral) noexcept;

// 1 / tanh(g), computed in double and rounded to float: the frame's output scale.
float normaliserFor (float gain) noexcept;
} // namespace DriveShaper
