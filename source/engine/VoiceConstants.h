#pragma once

// The numbers that make an OXA QUOR voice: how many voices and operators, how strongly one
// operator modulates another, how the pitch is formed. The reference voice and the vector
// kernels both take them from here.
namespace engine
{
constexpr int kNumOperators = 4;
constexpr int kMaxVoices = 16;

// Radians of phase deviation per unit of modulator output times its level.
constexpr float kModulationScale = 7.0f;
// Operator 4 hears the mean of its last output and the memory before it.
constexpr float kFeedbackSmoothing = 0.5f;
// The sine's argument is kTwoPi * phase + modulation, in double precision.
constexpr double kTwoPi = 6.283185307179586;

// Pitch: A4 (MIDI note 69) is 440 Hz, twelve notes an octave; the wheel bends two semitones
// either way around its centre.
constexpr double kTuningHz = 440.0;
constexpr int kTuningNote = 69;
constexpr int kWheelCentre = 8192;
constexpr double kBendRangeSemitones = 2.0;

// Velocity response: a note at velocity 0 still sounds at a quarter of full level.
constexpr float kVelocityFloor = 0.25f;
constexpr float kVelocityRange = 0.75f;

// Glide time is glide² × 400 ms; below 0.1 ms there is no glide. A note glides only when
// "glide" is at least 0.0001 as it starts.
constexpr float kGlideMsPerUnitSquared = 400.0f;
constexpr float kShortestGlideMs = 0.1f;
constexpr float kGlideEnableThreshold = 0.0001f;
} // namespace engine
