#include "RenderPath.h"

#include "VectorKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace engine
{
namespace
{
    // QUOR_RENDER_PATH=reference, or the name of a vector target (forced if this CPU runs it).
    RenderPath fromEnvironment()
    {
        const char* requested = std::getenv ("QUOR_RENDER_PATH");
        if (requested == nullptr)
            return RenderPath::vectorised;
        if (std::strcmp (requested, "reference") == 0)
            return RenderPath::reference;

        for (const auto& target : vectorTargets())
            if (std::strcmp (requested, target.name) == 0)
                forceVectorTarget (target.bits);
        return RenderPath::vectorised;
    }

    std::atomic<RenderPath> path { fromEnvironment() };
} // namespace

RenderPath currentRenderPath() noexcept
{
    return path.load (std::memory_order_relaxed);
}

void setRenderPath (RenderPath newPath) noexcept
{
    path.store (newPath, std::memory_order_relaxed);
}
} // namespace engine
