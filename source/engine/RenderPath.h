#pragma once

namespace engine
{
// How the voices are rendered. reference: each voice alone, sample by sample (the straightforward
// code every other path must match bit for bit). vectorised: the sounding voices together as
// SIMD lanes, on the widest instruction set the CPU has (or the one forced for tests).
enum class RenderPath
{
    reference,
    vectorised
};

RenderPath currentRenderPath() noexcept;

// For tests and benchmarks; also set by the environment variable QUOR_RENDER_PATH (reference,
// or the name of a compiled instruction set, see vectorTargets()), read once at start-up.
void setRenderPath (RenderPath path) noexcept;
} // namespace engine
