#pragma once

#include <juce_core/juce_core.h>

// A one-line progress bar on stderr, shown only on a terminal and only once a render has run
// for more than a moment.
class ProgressBar
{
public:
    explicit ProgressBar (bool quiet);

    void update (double fraction);
    void finish();

private:
    bool enabled;
    bool shown = false;
    juce::uint32 startTime;
    juce::uint32 lastDraw = 0;
};
