#pragma once

#include <string>

namespace engine
{
// How the voices are rendered. reference: each voice alone, sample by sample (the straightforward
// code every other path must match bit for bit). vectorised: the sounding voices together as
// SIMD lanes, on the widest instruction set the CPU has unless another is forced.
//
// The choice is process-wide and starts at vectorised on the widest target; nothing reads it
// from the environment, so a plug-in renders the same way in every host. Tools, tests and
// benchmarks may force a path.
enum class RenderPath
{
    reference,
    vectorised
};

RenderPath currentRenderPath() noexcept;
void setRenderPath (RenderPath path) noexcept;

// Forces a path by its name: "reference", or the name of a vector target this build has and this
// CPU runs ("AVX3", "AVX2", "SCALAR" or "EMU128", see vectorTargets()). An unknown or unavailable
// name changes nothing and returns false.
bool forceRenderPath (const std::string& name);

// The vectorised path on the widest target again.
void resetRenderPath();

// The names forceRenderPath takes on this machine, comma-separated, for error messages.
std::string renderPathNames();

// What rendered the voices most recently, in any instance of this process: "reference" or the
// vector target's name ("none" before anything rendered). For tests and tools that must know
// which code ran, not just which was asked for.
const char* lastRenderedPath() noexcept;

// Called by the renderer after each rendering call: 0 for the reference path, otherwise the
// vector target's bits.
void noteRenderedPath (long long targetBits) noexcept;
} // namespace engine
