#include "RenderPath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace engine
{
namespace
{
    RenderPath fromEnvironment() noexcept
    {
        const char* requested = std::getenv ("QUOR_RENDER_PATH");
        return requested != nullptr && std::strcmp (requested, "reference") == 0 ? RenderPath::reference
                                                                                  : RenderPath::vectorised;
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
