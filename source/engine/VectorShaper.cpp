// The drive shaper over a run of samples as SIMD lanes, compiled once per instruction set
// (Highway's foreach_target) and picked at run time, exact by a bound: see VectorShaper.h.

// The same targets as the voice kernels.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VectorShaper.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "engine/DriveShaper.h"
#include "engine/VectorShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace engine
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

    // ln(cosh (x)) = |x| + ln(1 + e^(-2|x|)) − ln 2: no overflow at any x, the form the reference
    // takes beyond its direct range. ln of the rounded 1 + e^(-2|x|) (in (1, 2]) is off by at most
    // 2^-53 from ln(1 + e^(-2|x|)): well inside the bound, and cheaper than log1p's correction.
    template <class D, class V = hn::Vec<D>>
    HWY_INLINE V logCosh (D d, V x)
    {
        const V magnitude = hn::Abs (x);
        const V tail = hn::Log (d, hn::Add (hn::Set (d, 1.0), hn::Exp (d, hn::Mul (hn::Set (d, -2.0), magnitude))));
        return hn::Sub (hn::Add (magnitude, tail), hn::Set (d, 0.69314718055994530942));
    }

    // One sample as DriveShaper::shape takes it, its integrals given: the reference itself, for
    // the samples the vector path cannot settle.
    float
        shapeAsTheReferenceDoes (double previous, double x, double previousIntegral, double integral, float normaliser)
    {
        constexpr double kMidpointWidth = 1.0e-6;
        const double step = x - previous;
        const double y =
            std::fabs (step) < kMidpointWidth ? std::tanh ((previous + x) * 0.5) : (integral - previousIntegral) / step;
        return static_cast<float> (y - DriveShaper::biasTanh()) * normaliser;
    }

    // At most kShaperRun samples.
    std::int64_t ShapeRunImpl (float* samples,
                               const float* gains,
                               const float* normalisers,
                               int numSamples,
                               double& lastInput,
                               double& lastIntegral)
    {
#if HWY_TARGET == HWY_SCALAR
        // Without vectors (the SSE2 baseline) the reference is as fast as anything.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = DriveShaper::shape (samples[i], gains[i], normalisers[i], lastInput, lastIntegral);
        return HWY_TARGET;
#else
        const hn::ScalableTag<double> d;
        const hn::Rebind<float, decltype (d)> df;
        const hn::RebindToSigned<decltype (d)> di;
        using V = hn::Vec<decltype (d)>;
        constexpr std::size_t kWidth = hn::MaxLanes (d);
        const auto count = (std::size_t) numSamples;

        // The run's arguments with the memory's in front: x[i + 1] is sample i's argument, x[0] the
        // previous one; so are the integrals and their error bounds. (The arrays start a vector
        // less one slot early, so that whole vectors of the run are stored aligned.) Whole
        // vectors read the caller's arrays; the last, partial one a padded copy.
        HWY_ALIGN double xs[kShaperRun + 2 * kWidth], integrals[kShaperRun + 2 * kWidth],
            errors[kShaperRun + 2 * kWidth];
        double* const x = xs + kWidth - 1;
        double* const integral = integrals + kWidth - 1;
        double* const error = errors + kWidth - 1;
        HWY_ALIGN float out[kShaperRun + kWidth];
        HWY_ALIGN float tailIn[kWidth] = {}, tailGain[kWidth] = {}, tailNormaliser[kWidth] = {};
        const std::size_t whole = count - count % kWidth;
        std::copy (samples + whole, samples + count, tailIn);
        std::copy (gains + whole, gains + count, tailGain);
        std::copy (normalisers + whole, normalisers + count, tailNormaliser);
        const auto at = [&] (const float* full, const float* tail, std::size_t i)
        { return i < whole ? hn::LoadU (df, full + i) : hn::Load (df, tail); };

        // x = sample × gain + bias in double, as the reference widens and adds; the vector ln(cosh)
        // of every argument and its bound.
        const V bias = hn::Set (d, static_cast<double> (DriveShaper::kBias));
        for (std::size_t i = 0; i < count; i += kWidth)
        {
            const V xi = hn::Add (
                hn::Mul (hn::PromoteTo (d, at (samples, tailIn, i)), hn::PromoteTo (d, at (gains, tailGain, i))), bias);
            // (An argument that is not finite gets NaN, which sends its sample to the reference;
            // the vector exp never sees it.)
            const auto finite = hn::IsFinite (xi);
            const V li = hn::IfThenElse (finite,
                                         logCosh (d, hn::IfThenElseZero (finite, xi)),
                                         hn::Set (d, std::numeric_limits<double>::quiet_NaN()));
            hn::StoreU (xi, d, x + i + 1);
            hn::StoreU (li, d, integral + i + 1);
            hn::StoreU (hn::Mul (hn::Set (d, exactness::kLogCoshError), hn::Add (hn::Set (d, 1.0), hn::Abs (li))),
                        d,
                        error + i + 1);
        }

        // The reference's integral of a repeated argument is the one before: where the run starts
        // with the memory's argument, that is the memory's integral (exact, whatever it holds).
        x[0] = lastInput;
        integral[0] = lastIntegral;
        error[0] = 0.0;
        std::size_t held = 0; // leading samples whose argument is the memory's
        while (held < count && x[held + 1] == lastInput)
        {
            integral[held + 1] = lastIntegral;
            error[held + 1] = 0.0;
            ++held;
        }

        // The mean of tanh over each step, less tanh (bias), with a bound on its distance from the
        // reference's; settled where the whole interval rounds to one float.
        const V biasTanh = hn::Set (d, DriveShaper::biasTanh());
        const V rounding = hn::Set (d, exactness::kQuotientRounding);
        bool allSettled = true;
        HWY_ALIGN std::int64_t settledLanes[kShaperRun + kWidth];
        for (std::size_t i = 0; i < count; i += kWidth)
        {
            const V previous = hn::LoadU (d, x + i), current = hn::LoadU (d, x + i + 1);
            const V step = hn::Sub (current, previous);
            const V reciprocal = hn::Div (hn::Set (d, 1.0), step);
            const V difference = hn::Sub (hn::LoadU (d, integral + i + 1), hn::LoadU (d, integral + i));
            const V y = hn::Mul (difference, reciprocal);
            V z = hn::Sub (y, biasTanh);
            V bound = hn::Add (
                hn::Mul (hn::Add (hn::LoadU (d, error + i), hn::LoadU (d, error + i + 1)), hn::Abs (reciprocal)),
                hn::Mul (rounding, hn::Add (hn::Abs (y), hn::Abs (z))));

            // Silence: the same argument, the bias, again: the midpoint's tanh is tanh (bias) and
            // the mean less it exactly +0.
            const auto silent = hn::And (hn::Eq (step, hn::Zero (d)), hn::Eq (current, bias));
            z = hn::IfThenZeroElse (silent, z);
            bound = hn::IfThenZeroElse (silent, bound);

            const auto wide = hn::Ge (hn::Abs (step), hn::Set (d, 1.0e-6));
            const auto finite = hn::And (hn::IsFinite (z), hn::IsFinite (bound));
            const auto low = hn::BitCast (di, hn::PromoteTo (d, hn::DemoteTo (df, hn::Sub (z, bound))));
            const auto high = hn::BitCast (di, hn::PromoteTo (d, hn::DemoteTo (df, hn::Add (z, bound))));
            const auto settled =
                hn::And (hn::Or (wide, silent), hn::And (finite, hn::RebindMask (d, hn::Eq (low, high))));

            hn::Store (hn::Mul (hn::DemoteTo (df, z), at (normalisers, tailNormaliser, i)), df, out + i);
            hn::Store (hn::BitCast (di, hn::VecFromMask (d, settled)), di, settledLanes + i);
            allSettled = allSettled && hn::AllTrue (d, hn::Or (settled, hn::Not (hn::FirstN (d, count - i))));
        }

        if (! allSettled)
        {
            // The reference's integrals: the memory's through the leading repeats, the C library's
            // ln(cosh) after them.
            const auto exactIntegral = [&] (std::size_t slot)
            { return slot <= held ? lastIntegral : DriveShaper::logCosh (x[slot]); };
            for (std::size_t i = 0; i < count; ++i)
                if (settledLanes[i] == 0)
                    out[i] = shapeAsTheReferenceDoes (
                        x[i], x[i + 1], exactIntegral (i), exactIntegral (i + 1), normalisers[i]);
        }

        std::memcpy (samples, out, sizeof (float) * count);
        lastInput = x[count];
        if (held < count)
            lastIntegral = DriveShaper::logCosh (x[count]);
        return HWY_TARGET;
#endif
    }

    void VectorLogCoshImpl (const double* x, double* y, int count)
    {
        const hn::ScalableTag<double> d;
        const auto width = (int) hn::Lanes (d);
        for (int i = 0; i < count; i += width)
        {
            HWY_ALIGN double in[hn::MaxLanes (d)] = {}, result[hn::MaxLanes (d)];
            const int n = count - i < width ? count - i : width;
            std::memcpy (in, x + i, sizeof (double) * (std::size_t) n);
            hn::Store (logCosh (d, hn::Load (d, in)), d, result);
            std::memcpy (y + i, result, sizeof (double) * (std::size_t) n);
        }
    }
} // namespace HWY_NAMESPACE
} // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine
{
HWY_EXPORT (ShapeRunImpl);
HWY_EXPORT (VectorLogCoshImpl);

std::int64_t shapeSamples (float* samples,
                           const float* gains,
                           const float* normalisers,
                           int numSamples,
                           double& lastInput,
                           double& lastIntegral) noexcept
{
    std::int64_t target = 0;
    for (int done = 0; done < numSamples; done += kShaperRun)
        target = HWY_DYNAMIC_DISPATCH (ShapeRunImpl) (samples + done,
                                                      gains + done,
                                                      normalisers + done,
                                                      std::min (kShaperRun, numSamples - done),
                                                      lastInput,
                                                      lastIntegral);
    return target;
}

void vectorLogCosh (const double* x, double* y, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (VectorLogCoshImpl) (x, y, count);
}
} // namespace engine
#endif
