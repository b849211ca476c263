// The vectorised voice renderer: the sounding voices side by side as SIMD lanes, compiled once
// per instruction set (Highway's foreach_target) and picked at run time. It mirrors
// VoiceBank::renderLane operation for operation: the same single- and double-precision steps in
// the same order, no fused multiply-add (the engine is built without contraction), so every
// lane's output is that voice's output bit for bit. The one operation that is not the same
// instruction is the sine; its float result is proven equal instead (see exactFloatSine).
//
// Loop order: all samples of the chunk for one operator before the next (operator 4 first), so
// the sines of a chunk are independent of each other and the CPU can overlap them; only with
// feedback does operator 4 go sample by sample.

// The SSE2 baseline, AVX2 and AVX-512; SSSE3/SSE4 and the newer AVX-512 variants add little here.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VectorKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "engine/VectorKernels.h"

#include <algorithm>
#include <cmath>

#ifndef QUOR_VECTOR_KERNELS_CONSTANTS
#define QUOR_VECTOR_KERNELS_CONSTANTS
namespace engine::exactness
{
// Highway's double Sin is documented to be within 3 ulp of the true sine on [-39000, 39000];
// we trust it on a narrower range. The engine's arguments stay within about ±60 (a phase of at
// most 2π plus modulation of at most 4 × 7 radians); beyond this range a lane takes std::sin.
constexpr double kSinTrustedRange = 30000.0;

// The vector sine's result y settles the float of std::sin (x) when every double within
// |y| · 2^-48 of y rounds to one float. For |y| in [2^e, 2^(e+1)) that margin is at least
// 2^(e-48), 16 ulp of y: it covers Highway's 3 ulp and the C library's own error (under 1 ulp)
// with room to spare, so std::sin's result lies inside it and rounds to the same float.
constexpr double kSinRoundingMargin = 0x1p-48;

// A padding lane (gathered to fill a vector, never read) sits at this phase: its sine,
// sin (π/4), is nowhere near a float rounding boundary, so it settles at once and never sends
// its vector to the std::sin fallback.
constexpr double kPaddingPhase = 0.125;
} // namespace engine::exactness
#endif

HWY_BEFORE_NAMESPACE();
namespace engine
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

    // Every kernel is written for a vector of doubles D (a whole register, or part of one when
    // few voices sound), with the floats and ints of the same lane count beside it.
    template <class D>
    using DF = hn::Rebind<float, D>;
    template <class D>
    using DI = hn::Rebind<std::int32_t, D>;

    // (float) std::sin (x), lane by lane. Where the vector sine cannot settle the rounding (about
    // one sine in ten million), beyond its trusted range, and at exact zeros (whose sign the
    // margin cannot decide), the lane takes std::sin itself.
    template <class D, class V = hn::Vec<D>, class VF = hn::Vec<DF<D>>>
    HWY_INLINE VF exactFloatSine (D d, V x)
    {
        const DF<D> df;
        const hn::RebindToUnsigned<D> du;
        const V y = hn::Sin (d, x);
        const V margin = hn::Mul (hn::Abs (y), hn::Set (d, exactness::kSinRoundingMargin));

        // The floats both ends round to, widened back (exactly) and compared bit for bit.
        const V low = hn::PromoteTo (d, hn::DemoteTo (df, hn::Sub (y, margin)));
        const V high = hn::PromoteTo (d, hn::DemoteTo (df, hn::Add (y, margin)));
        const auto settled = hn::And (
            hn::RebindMask (d, hn::Eq (hn::BitCast (du, low), hn::BitCast (du, high))),
            hn::And (hn::Lt (hn::Abs (x), hn::Set (d, exactness::kSinTrustedRange)), hn::Ne (y, hn::Zero (d))));

        const VF rounded = hn::DemoteTo (df, y);
        if (HWY_LIKELY (hn::AllTrue (d, settled)))
            return rounded;

        HWY_ALIGN double xs[hn::MaxLanes (d)];
        HWY_ALIGN float result[hn::MaxLanes (d)];
        HWY_ALIGN std::uint64_t ok[hn::MaxLanes (d)];
        hn::Store (x, d, xs);
        hn::Store (rounded, df, result);
        hn::Store (hn::VecFromMask (du, hn::RebindMask (du, settled)), du, ok);
        for (std::size_t i = 0; i < hn::Lanes (d); ++i)
            if (ok[i] == 0)
                result[i] = static_cast<float> (std::sin (xs[i]));
        return hn::Load (df, result);
    }

    // One sample of juce::ADSR::getNextSample for the vector of envelopes at `at` in the scratch's
    // envelope arrays of operator op; returns the envelope values and keeps the new state there.
    template <class D, class VF = hn::Vec<DF<D>>, class VI = hn::Vec<DI<D>>>
    HWY_INLINE VF envelopeStep (D, KernelScratch& k, std::size_t op, std::size_t at)
    {
        const DF<D> df;
        const DI<D> di;
        using State = Envelopes<kLaneCount>;
        const VF zero = hn::Zero (df), one = hn::Set (df, 1.0f);
        const VF value = hn::Load (df, k.envValue[op] + at);
        const VI state = hn::Load (di, k.envState[op] + at);
        const VF decayRate = hn::Load (df, k.envDecay[op] + at);
        const VF sustainLevel = hn::Load (df, k.envSustain[op] + at);
        const auto in = [&] (std::int32_t s) { return hn::Eq (state, hn::Set (di, s)); };
        const auto stateVector = [&] (std::int32_t s) { return hn::Set (di, s); };

        // attack: value += rate; at 1 or above, 1 and on to decay (or sustain without decay).
        VF attackValue = hn::Add (value, hn::Load (df, k.envAttack[op] + at));
        const auto attackDone = hn::Ge (attackValue, one);
        attackValue = hn::IfThenElse (attackDone, one, attackValue);
        const VI afterAttack = hn::IfThenElse (
            hn::RebindMask (di, hn::Gt (decayRate, zero)), stateVector (State::decay), stateVector (State::sustain));
        const VI attackState =
            hn::IfThenElse (hn::RebindMask (di, attackDone), afterAttack, stateVector (State::attack));

        // decay: value -= rate; at the sustain level or below, the sustain level and on to sustain.
        VF decayValue = hn::Sub (value, decayRate);
        const auto decayDone = hn::Le (decayValue, sustainLevel);
        decayValue = hn::IfThenElse (decayDone, sustainLevel, decayValue);
        const VI decayState =
            hn::IfThenElse (hn::RebindMask (di, decayDone), stateVector (State::sustain), stateVector (State::decay));

        // release: value -= rate; at 0 or below, reset (0 and idle).
        VF releaseValue = hn::Sub (value, hn::Load (df, k.envRelease[op] + at));
        const auto releaseDone = hn::Le (releaseValue, zero);
        releaseValue = hn::IfThenElse (releaseDone, zero, releaseValue);
        const VI releaseState =
            hn::IfThenElse (hn::RebindMask (di, releaseDone), stateVector (State::idle), stateVector (State::release));

        const auto attacking = in (State::attack), decaying = in (State::decay);
        const auto sustaining = in (State::sustain), releasing = in (State::release);
        const auto idle = in (State::idle);

        // idle: 0, and the value stays as it is.
        const VF newValue = hn::IfThenElse (
            hn::RebindMask (df, attacking),
            attackValue,
            hn::IfThenElse (hn::RebindMask (df, decaying),
                            decayValue,
                            hn::IfThenElse (hn::RebindMask (df, sustaining),
                                            sustainLevel,
                                            hn::IfThenElse (hn::RebindMask (df, releasing), releaseValue, value))));
        const VI newState =
            hn::IfThenElse (attacking,
                            attackState,
                            hn::IfThenElse (decaying, decayState, hn::IfThenElse (releasing, releaseState, state)));

        hn::Store (newValue, df, k.envValue[op] + at);
        hn::Store (newState, di, k.envState[op] + at);
        return hn::IfThenElse (hn::RebindMask (df, idle), zero, newValue);
    }

    // The steps of one chunk, for `used` gathered lanes (a whole number of vectors of D) and
    // `count` samples, in the order renderLane takes them for each sample.
    template <class D>
    struct Chunk
    {
        using V = hn::Vec<D>;
        using VF = hn::Vec<DF<D>>;

        D d;
        DF<D> df;
        DI<D> di;
        KernelScratch& k;
        const Algorithm& algorithm;
        std::size_t used, count, width = hn::Lanes (d);
        bool steady = true; // every lane keeps its pitch through the chunk

        // Pitch: glide toward the target, then bend. A lane whose next glide step leaves its pitch
        // where it is keeps it for the whole chunk: its increments can be computed once.
        void advancePitch()
        {
            for (std::size_t g = 0; g < used; g += width)
                steady = steady
                         && hn::AllTrue (d,
                                         hn::Eq (nextFrequency (hn::Load (d, k.currentFrequency + g), g),
                                                 hn::Load (d, k.currentFrequency + g)));

            if (steady)
            {
                for (std::size_t g = 0; g < used; g += width)
                {
                    const V f = hn::Mul (hn::Load (d, k.currentFrequency + g), hn::Load (d, k.bend + g));
                    for (std::size_t op = 0; op < (std::size_t) kNumOperators; ++op)
                        hn::Store (increment (op, f, g), d, k.increment[op] + g);
                }
                return;
            }

            for (std::size_t n = 0; n < count; ++n)
                for (std::size_t g = 0; g < used; g += width)
                {
                    const V current = nextFrequency (hn::Load (d, k.currentFrequency + g), g);
                    hn::Store (current, d, k.currentFrequency + g);
                    hn::Store (hn::Mul (current, hn::Load (d, k.bend + g)), d, k.frequency[n] + g);
                }
        }

        // current + (target - current) × glideStep, as renderLane steps it.
        V nextFrequency (V current, std::size_t g) const
        {
            return hn::Add (
                current,
                hn::Mul (hn::Sub (hn::Load (d, k.targetFrequency + g), current), hn::Load (d, k.glideStep + g)));
        }

        // ratio × f / rate: the float ratio widened, then multiplied, then divided, as renderLane does.
        V increment (std::size_t op, V f, std::size_t g) const
        {
            return hn::Div (hn::Mul (hn::Load (d, k.ratio[op] + g), f), hn::Load (d, k.rate + g));
        }

        // Each operator's phase before each sample (the phase chains of the operators and groups
        // are independent, so they run side by side).
        void advancePhases()
        {
            const V one = hn::Set (d, 1.0);
            for (std::size_t n = 0; n < count; ++n)
                for (std::size_t op = 0; op < (std::size_t) kNumOperators; ++op)
                    for (std::size_t g = 0; g < used; g += width)
                    {
                        const V inc = steady ? hn::Load (d, k.increment[op] + g)
                                             : increment (op, hn::Load (d, k.frequency[n] + g), g);
                        const V phase = hn::Load (d, k.phase[op] + g);
                        hn::Store (phase, d, k.phaseAt[op][n] + g);
                        const V next = hn::Add (phase, inc);
                        hn::Store (hn::IfThenElse (hn::Ge (next, one), hn::Sub (next, one), next), d, k.phase[op] + g);
                    }
        }

        // Each operator's envelope at each sample. A group that sustains throughout sits at its
        // sustain level and needs no step.
        void advanceEnvelopes()
        {
            bool held[kNumOperators][KernelScratch::kLanes] = {};
            const auto sustainState = hn::Set (di, (std::int32_t) Envelopes<kLaneCount>::sustain);
            for (std::size_t op = 0; op < (std::size_t) kNumOperators; ++op)
                for (std::size_t g = 0; g < used; g += width)
                {
                    held[op][g] = hn::AllTrue (di, hn::Eq (hn::Load (di, k.envState[op] + g), sustainState));
                    if (! held[op][g])
                        continue;
                    const VF level = hn::Load (df, k.envSustain[op] + g);
                    hn::Store (level, df, k.envValue[op] + g);
                    for (std::size_t n = 0; n < count; ++n)
                        hn::Store (level, df, k.envelope[op][n] + g);
                }
            for (std::size_t n = 0; n < count; ++n)
                for (std::size_t op = 0; op < (std::size_t) kNumOperators; ++op)
                    for (std::size_t g = 0; g < used; g += width)
                        if (! held[op][g])
                            hn::Store (envelopeStep (d, k, op, g), df, k.envelope[op][n] + g);
        }

        // envelope × sine of 2π × phase + modulation, at sample n for the group at g.
        VF operatorOutput (std::size_t op, std::size_t n, std::size_t g, VF modulation) const
        {
            const V x = hn::Add (hn::Mul (hn::Set (d, kTwoPi), hn::Load (d, k.phaseAt[op][n] + g)),
                                 hn::PromoteTo (d, modulation));
            return hn::Mul (hn::Load (df, k.envelope[op][n] + g), exactFloatSine (d, x));
        }

        // Operator `op` below 4 at sample n for the group at g, modulated by the higher operators
        // routed to it (already computed for sample n). renderLane's `float m = 0.0f; m += ...`:
        // the sum starts from +0 and takes the modulators in operator order.
        void modulatedOperator (std::size_t op, std::size_t n, std::size_t g)
        {
            const VF scale = hn::Set (df, kModulationScale);
            VF m = hn::Zero (df);
            for (std::size_t j = op + 1; j < (std::size_t) kNumOperators; ++j)
                if ((algorithm.modulators[op] & (1u << j)) != 0)
                    m = hn::Add (
                        m, hn::Mul (hn::Mul (hn::Load (df, &k.output[j][n][g]), hn::Load (df, k.level[j] + g)), scale));
            hn::Store (operatorOutput (op, n, g, m), df, &k.output[op][n][g]);
        }

        // With feedback, operator 4 hears its own smoothed output of the sample before: a chain
        // from sample to sample. Each sample's lower operators come right after it, so the CPU
        // has their independent sines to work on while the chain waits. A lane without feedback
        // takes this path beside one with it: its modulation, 0 + memory × 0 × 7, is +0 (the sum
        // of +0 and ±0), which is the +0 renderLane uses when it skips the term.
        void renderWithFeedback()
        {
            constexpr std::size_t top = kNumOperators - 1;
            const VF scale = hn::Set (df, kModulationScale);
            const VF smoothing = hn::Set (df, kFeedbackSmoothing);
            for (std::size_t n = 0; n < count; ++n)
            {
                for (std::size_t g = 0; g < used; g += width)
                {
                    const VF memory = hn::Load (df, k.feedbackMemory + g);
                    // renderLane's `float m = 0.0f; m += memory × feedback × 7`.
                    const VF m =
                        hn::Add (hn::Zero (df), hn::Mul (hn::Mul (memory, hn::Load (df, k.feedback + g)), scale));
                    const VF o = operatorOutput (top, n, g, m);
                    hn::Store (o, df, &k.output[top][n][g]);
                    hn::Store (hn::Mul (hn::Add (o, memory), smoothing), df, k.feedbackMemory + g);
                }
                for (std::size_t op = top; op-- > 0;)
                    for (std::size_t g = 0; g < used; g += width)
                        modulatedOperator (op, n, g);
            }
        }

        // Without feedback no sine waits for another of its operator: all samples of operator
        // 4, then of 3, 2 and 1, each a run of independent sines.
        void renderWithoutFeedback()
        {
            constexpr std::size_t top = kNumOperators - 1;
            // renderLane adds its unmodulated operator 4's m = 0.0f, widened: + (double) +0.
            const VF noModulation = hn::Zero (df);
            for (std::size_t n = 0; n < count; ++n)
                for (std::size_t g = 0; g < used; g += width)
                    hn::Store (operatorOutput (top, n, g, noModulation), df, &k.output[top][n][g]);

            // The feedback memory still follows operator 4, sample by sample.
            const VF smoothing = hn::Set (df, kFeedbackSmoothing);
            for (std::size_t g = 0; g < used; g += width)
            {
                VF memory = hn::Load (df, k.feedbackMemory + g);
                for (std::size_t n = 0; n < count; ++n)
                    memory = hn::Mul (hn::Add (hn::Load (df, &k.output[top][n][g]), memory), smoothing);
                hn::Store (memory, df, k.feedbackMemory + g);
            }

            for (std::size_t op = top; op-- > 0;)
                for (std::size_t n = 0; n < count; ++n)
                    for (std::size_t g = 0; g < used; g += width)
                        modulatedOperator (op, n, g);
        }

        // The carriers in operator order from +0, times (velocity gain × output scale), folded
        // into k.gain at the gather: renderLane's `velocityGain * scale * sum` associates as
        // (velocityGain * scale) * sum.
        void sumCarriers()
        {
            for (std::size_t n = 0; n < count; ++n)
                for (std::size_t g = 0; g < used; g += width)
                {
                    VF sum = hn::Zero (df);
                    for (std::size_t c = 0; c < (std::size_t) kNumOperators; ++c)
                        if ((algorithm.carriers & (1u << c)) != 0)
                            sum = hn::Add (sum,
                                           hn::Mul (hn::Load (df, &k.output[c][n][g]), hn::Load (df, k.level[c] + g)));
                    hn::Store (hn::Mul (hn::Load (df, k.gain + g), sum), df, k.voice[n] + g);
                }
        }

        bool anyFeedback() const
        {
            for (std::size_t i = 0; i < used; ++i)
                if (k.feedback[i] > 0.0f)
                    return true;
            return false;
        }

        void render()
        {
            advancePitch();
            advancePhases();
            advanceEnvelopes();
            if (anyFeedback())
                renderWithFeedback();
            else
                renderWithoutFeedback();
            sumCarriers();
        }
    };

    // Copies the lanes' patches and state side by side into the scratch; the padding lanes up
    // to `used` compute a silence nobody reads.
    void gather (const VoiceBank& bank, const int* lanes, int numLanes, std::size_t used, KernelScratch& k)
    {
        for (std::size_t i = 0; i < used; ++i)
        {
            const bool real = i < (std::size_t) numLanes;
            const auto l = real ? (std::size_t) lanes[i] : 0;
            const auto& patch = bank.patch[l];
            k.currentFrequency[i] = real ? bank.currentFrequency[l] : 0.0;
            k.targetFrequency[i] = real ? bank.targetFrequency[l] : 0.0;
            k.rate[i] = real ? bank.sampleRate[l] : 44100.0;
            k.glideStep[i] = VoiceBank::glideCoefficient (real ? patch.glide : 0.0f, k.rate[i]);
            k.bend[i] = real ? bank.bendRatio ((int) l) : 1.0;
            k.feedback[i] = real ? patch.feedback : 0.0f;
            k.feedbackMemory[i] = real ? bank.feedbackMemory[l] : 0.0f;
            k.gain[i] = real ? bank.velocityGain[l] * VoiceBank::outputScale (patch.algorithm) : 0.0f;
            for (std::size_t op = 0; op < (std::size_t) kNumOperators; ++op)
            {
                const auto& env = bank.envelopes[op];
                k.ratio[op][i] = real ? static_cast<double> (patch.ratio[op]) : 0.0;
                k.level[op][i] = real ? patch.level[op] : 0.0f;
                k.phase[op][i] = real ? bank.phase[op][l] : exactness::kPaddingPhase;
                k.envValue[op][i] = real ? env.value[l] : 0.0f;
                k.envState[op][i] = real ? env.state[l] : 0;
                k.envAttack[op][i] = real ? env.attackRate[l] : 0.0f;
                k.envDecay[op][i] = real ? env.decayRate[l] : 0.0f;
                k.envRelease[op][i] = real ? env.releaseRate[l] : 0.0f;
                k.envSustain[op][i] = real ? env.sustainLevel[l] : 0.0f;
            }
        }
    }

    // Puts the lanes' new state back and hands out their samples.
    void scatter (VoiceBank& bank,
                  const int* lanes,
                  int numLanes,
                  float* const* outputs,
                  int numSamples,
                  const KernelScratch& k)
    {
        for (std::size_t i = 0; i < (std::size_t) numLanes; ++i)
        {
            const auto l = (std::size_t) lanes[i];
            bank.currentFrequency[l] = k.currentFrequency[i];
            bank.feedbackMemory[l] = k.feedbackMemory[i];
            for (std::size_t op = 0; op < (std::size_t) kNumOperators; ++op)
            {
                bank.phase[op][l] = k.phase[op][i];
                bank.envelopes[op].value[l] = k.envValue[op][i];
                bank.envelopes[op].state[l] = k.envState[op][i];
            }
            for (int n = 0; n < numSamples; ++n)
                outputs[i][n] = k.voice[n][i];
        }
    }

    // Lanes that all play one algorithm.
    void renderAlgorithm (VoiceBank& bank,
                          int algorithm,
                          const int* lanes,
                          int numLanes,
                          float* const* outputs,
                          int numSamples,
                          KernelScratch& k)
    {
#if HWY_TARGET == HWY_SCALAR
        // Without vectors (the SSE2 baseline), the reference loop is the fastest way there is.
        (void) algorithm;
        (void) k;
        for (int i = 0; i < numLanes; ++i)
            bank.renderLane (lanes[i], outputs[i], numSamples);
#else
        // The narrowest vector that holds the lanes (up to the widest this target has): a single
        // voice does not pay for seven padding lanes.
        const hn::ScalableTag<double> full;
        const hn::CappedTag<double, 4> quarter;
        const hn::CappedTag<double, 2> pair;
        const std::size_t lanesPerVector = (std::size_t) numLanes <= hn::Lanes (pair)      ? hn::Lanes (pair)
                                           : (std::size_t) numLanes <= hn::Lanes (quarter) ? hn::Lanes (quarter)
                                                                                           : hn::Lanes (full);
        const std::size_t used = ((std::size_t) numLanes + lanesPerVector - 1) / lanesPerVector * lanesPerVector;
        const auto& routing = kAlgorithms[algorithm];
        const auto count = (std::size_t) numSamples;

        gather (bank, lanes, numLanes, used, k);
        if (lanesPerVector == hn::Lanes (pair))
            Chunk<decltype (pair)> { pair, {}, {}, k, routing, used, count }.render();
        else if (lanesPerVector == hn::Lanes (quarter))
            Chunk<decltype (quarter)> { quarter, {}, {}, k, routing, used, count }.render();
        else
            Chunk<decltype (full)> { full, {}, {}, k, routing, used, count }.render();
        scatter (bank, lanes, numLanes, outputs, numSamples, k);
#endif
    }

    std::int64_t RenderLanesImpl (VoiceBank& bank,
                                  const int* lanes,
                                  int numLanes,
                                  float* const* outputs,
                                  int numSamples,
                                  KernelScratch& k)
    {
        // Lanes of one algorithm render together, one algorithm after another.
        int groupLanes[kMaxVoices];
        float* groupOutputs[kMaxVoices];
        for (int algorithm = 0; algorithm < kNumAlgorithms; ++algorithm)
        {
            int count = 0;
            for (int i = 0; i < numLanes; ++i)
                if (bank.patch[(std::size_t) lanes[i]].algorithm == algorithm)
                {
                    groupLanes[count] = lanes[i];
                    groupOutputs[count++] = outputs[i];
                }
            if (count > 0)
                renderAlgorithm (bank, algorithm, groupLanes, count, groupOutputs, numSamples, k);
        }
        return HWY_TARGET;
    }

    void VectorSineImpl (const double* x, double* y, std::size_t count)
    {
        const hn::ScalableTag<double> d;
        const std::size_t width = hn::Lanes (d);
        std::size_t i = 0;
        for (; i + width <= count; i += width)
            hn::StoreU (hn::Sin (d, hn::LoadU (d, x + i)), d, y + i);
        for (; i < count; ++i)
        {
            HWY_ALIGN double in[hn::MaxLanes (d)] = {};
            HWY_ALIGN double out[hn::MaxLanes (d)];
            in[0] = x[i];
            hn::Store (hn::Sin (d, hn::Load (d, in)), d, out);
            y[i] = out[0];
        }
    }
} // namespace HWY_NAMESPACE
} // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine
{
HWY_EXPORT (RenderLanesImpl);
HWY_EXPORT (VectorSineImpl);

std::int64_t renderLanes (VoiceBank& bank,
                          const int* lanes,
                          int numLanes,
                          float* const* outputs,
                          int numSamples,
                          KernelScratch& scratch) noexcept
{
    return HWY_DYNAMIC_DISPATCH (RenderLanesImpl) (bank, lanes, numLanes, outputs, numSamples, scratch);
}

void chooseVectorTarget() noexcept
{
    HWY_DYNAMIC_DISPATCH (VectorSineImpl) (nullptr, nullptr, 0);
}

void vectorSine (const double* x, double* y, std::size_t count) noexcept
{
    HWY_DYNAMIC_DISPATCH (VectorSineImpl) (x, y, count);
}

std::vector<VectorTarget> vectorTargets()
{
    // Taken once, before anything is forced: forcing narrows what Highway reports as supported.
    static const std::vector<VectorTarget> targets = []
    {
        std::vector<VectorTarget> found;
        for (const auto bits : hwy::SupportedAndGeneratedTargets())
            found.push_back ({ bits, hwy::TargetName (bits) });
        return found;
    }();
    return targets;
}

const char* vectorTargetName (std::int64_t bits) noexcept
{
    return hwy::TargetName (bits);
}

void forceVectorTarget (std::int64_t bits)
{
    vectorTargets(); // the full list first
    hwy::SetSupportedTargetsForTest (bits);
}
} // namespace engine
#endif
