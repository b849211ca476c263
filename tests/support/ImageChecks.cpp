/*
 * Counts the pixels of an area that match a colour, either exactly or by a summed red, green and
 * blue distance below the tolerance.
 */
#include "ImageChecks.h"

#include <cstdlib>

namespace test
{
int countPixels (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        area = image.getBounds();

    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const int distance = std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                                 + std::abs (p.getBlue() - colour.getBlue());
            // The tolerance is a strict bound: with 10, a pixel off by 3, 3 and 3 (sum 9) counts,
            // while one off by 5, 5 and 0 does not; alpha matters only when the tolerance is 0.
            count += (tolerance == 0 ? p == colour : distance < tolerance) ? 1 : 0;
        }
    return count;
}
} // namespace test
