/*
 * Draws a 40-character progress bar in place on stderr using carriage returns, and only when not
 * quiet and stderr is a terminal. update waits half a second after construction before the first
 * draw, then redraws at most every 100 ms; finish blanks the line.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr juce::uint32 kDelayMs = 500;
constexpr juce::uint32 kRedrawMs = 100;
constexpr int kWidth = 40;
} // namespace

ProgressBar::ProgressBar (bool quiet)
    : enabled (! quiet && isatty (fileno (stderr)) != 0), startTime (juce::Time::getMillisecondCounter())
{
}

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction keeps these intervals right across a wrap of the millisecond counter.
    if (now - startTime < kDelayMs || (shown && now - lastDraw < kRedrawMs))
        return;

    const int filled = juce::jlimit (0, kWidth, static_cast<int> (fraction * kWidth));
    std::fprintf (stderr,
                  "\rrendering [%s%s] %3d%%",
                  std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (kWidth - filled), '.').c_str(),
                  static_cast<int> (fraction * 100.0));
    std::fflush (stderr);
    shown = true;
    lastDraw = now;
}

void ProgressBar::finish()
{
    // Overwrites the bar and its text with spaces, then returns to the start of the line.
    if (shown)
        std::fprintf (stderr, "\r%*s\r", kWidth + 20, "");
    shown = false;
}
