/*
 * Keeps the process-wide render path and the last rendered target in relaxed atomics. It turns
 * path names into a forced Highway target plus a path.
 */
#include "RenderPath.h"

#include "VectorKernels.h"

#include <atomic>

namespace engine
{
namespace
{
    std::atomic<RenderPath> path { RenderPath::vectorised };

    // Distinct from 0, which stands for the reference path, and from any target's bits.
    constexpr long long kNothingRendered = -1;
    std::atomic<long long> lastTarget { kNothingRendered };
} // namespace

RenderPath currentRenderPath() noexcept
{
    // Relaxed: only the value itself is read, and no other memory is ordered by it.
    return path.load (std::memory_order_relaxed);
}

void setRenderPath (RenderPath newPath) noexcept
{
    path.store (newPath, std::memory_order_relaxed);
}

bool forceRenderPath (const std::string& name)
{
    if (name == "reference")
    {
        // The same target reset that resetRenderPath makes, before switching to the reference
        // path.
        forceVectorTarget (0);
        setRenderPath (RenderPath::reference);
        return true;
    }

    // An exact, case-sensitive match against the targets found before any forcing.
    for (const auto& target : vectorTargets())
        if (name == target.name)
        {
            forceVectorTarget (target.bits);
            setRenderPath (RenderPath::vectorised);
            return true;
        }

    return false;
}

void resetRenderPath()
{
    forceVectorTarget (0);
    setRenderPath (RenderPath::vectorised);
}

std::string renderPathNames()
{
    std::string names = "reference";
    for (const auto& target : vectorTargets())
        names += std::string (", ") + target.name;
    return names;
}

const char* lastRenderedPath() noexcept
{
    const auto target = lastTarget.load (std::memory_order_relaxed);
    if (target == kNothingRendered)
        return "none";
    return target == 0 ? "reference" : vectorTargetName (target);
}

void noteRenderedPath (long long targetBits) noexcept
{
    lastTarget.store (targetBits, std::memory_order_relaxed);
}
} // namespace engine
