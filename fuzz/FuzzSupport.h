#pragma once

#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>

namespace fuzz
{
// JUCE's message manager, made once for the whole run (the processor's parameter tree needs it).
void initialiseJuce();

// Stops the run (the fuzzer reports the input) when a check fails.
void check (bool condition, const char* what);

// Every parameter inside its range.
void checkParametersInRange (QuorProcessor& processor);

// The first numSamples of every channel finite and within the output stage's bound.
void checkFiniteAndBounded (const juce::AudioBuffer<float>& buffer, int numSamples);

// Renders a few blocks with notes, each checked as above.
void checkRendersFinite (QuorProcessor& processor);

// Reads the input as a stream of small numbers.
class Bytes
{
public:
    Bytes (const std::uint8_t* data, std::size_t size) : data (data), size (size) {}

    bool empty() const { return position >= size; }
    std::uint8_t next() { return position < size ? data[position++] : 0; }
    int next (int range) { return range <= 1 ? 0 : (int) (next() | (next() << 8)) % range; }

private:
    const std::uint8_t* data;
    std::size_t size, position = 0;
};
} // namespace fuzz
