#pragma once

#include "OfflineRender.h"
#include "PluginProcessor.h"

#include <initializer_list>
#include <memory>
#include <utility>

// Building blocks for tests that play the processor offline, through quor-render's own path.
namespace test
{
constexpr double kSampleRate = 48000.0;

using Settings = std::initializer_list<std::pair<const char*, double>>;

// A processor with the given output channel count and plain parameter values applied. An
// unknown ID or a refused layout fails the test that asked.
std::unique_ptr<QuorProcessor> makeProcessor (Settings settings = {}, int numChannels = 2);

// The parameter's plain value as the audio thread reads it (an unknown ID fails the test).
float raw (QuorProcessor& processor, const char* id);

// Sets a plain value as hosts and programs do: setValueNotifyingHost (convertTo0to1 (value)).
// An unknown ID fails the test.
void setPlain (QuorProcessor& processor, const char* id, float value);

ScheduledEvent noteOn (int sample, int note, float velocity = 1.0f, int channel = 1);
ScheduledEvent noteOff (int sample, int note, int channel = 1);
ScheduledEvent pitchWheel (int sample, int position, int channel = 1);

// prepareToPlay, then processBlock over numSamples in blocks; all blocks joined into one buffer.
juce::AudioBuffer<float> render (juce::AudioProcessor& processor,
                                 const std::vector<ScheduledEvent>& events,
                                 int numSamples,
                                 int blockSize = 512,
                                 double sampleRate = kSampleRate);

// True when both buffers have the same shape and bit-identical samples.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace test
