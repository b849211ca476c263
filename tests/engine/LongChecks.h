#pragma once

#include <cstdlib>

// How many times its usual size an exactness check runs: 1 in the test suite (a bounded run),
// QUOR_LONG_CHECKS=N for the long runs the README quotes (e.g. 100 for 10^8 sine arguments).
inline int longCheckScale()
{
    const char* text = std::getenv ("QUOR_LONG_CHECKS");
    const int scale = text != nullptr ? std::atoi (text) : 1;
    return scale > 0 ? scale : 1;
}
