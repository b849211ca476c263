#pragma once

#include <juce_graphics/juce_graphics.h>

namespace test
{
// Pixels in area whose red, green and blue together lie within tolerance of colour
// (0: exactly the colour, alpha included). An empty area means the whole image.
int countPixels (const juce::Image& image, juce::Colour colour, int tolerance = 0, juce::Rectangle<int> area = {});
} // namespace test
