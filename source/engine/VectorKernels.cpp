// The vectorised voice renderer: the voice bank's lanes side by side as SIMD lanes, in place in
// the bank, each with its own patch, compiled once per instruction set (Highway's foreach_target)
// and picked at run time. It mirrors VoiceBank::renderLane operation for operation: the same
// single- and double-precision steps in the same order, no fused multiply-add (the engine is
// built without contraction), so every lane's output is that voice's output bit for bit. The one
// operation that is not the same instruction is the sine; its float result is proven equal
// instead (see exactFloatSine). Routing that differs from lane to lane is a mask per lane; the
// +0 a masked lane adds is the sum renderLane leaves untouched.
//
// Loop order: each operator's envelope first, through the chunk (nothing while it sustains or is
// idle in every lane, one stage's step alone while every lane is in that stage); then all samples
// of the chunk for one operator before the next (operator 4 first), so that the sines of a chunk
// are independent of each other and the CPU overlaps them. With feedback, operator 4 is a chain
// from sample to sample: the chains of all groups of lanes go side by side, with operator 3
// interleaved, and operators 2 and 1 follow one at a time. Each operator loop is compiled for the
// set of operators that modulate it and for a steady or gliding pitch, so that its body has no
// branches; an operator below 4 at level 0 or idle in every lane only moves its phase.
//
// The voices' outputs are then added into the buffer (or handed out lane by lane) through an
// 8 × 8 transpose, so that those sums too run along the samples in vectors.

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
#include <cstdint>
#include <limits>
#include <type_traits>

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

    // sin (x) in double, for |x| up to kSinTrustedRange: x = k·π + r with k the nearest integer to
    // x / π, then sin (x) = (-1)^k sin (r), r in [-π/2, π/2]. π in three parts, each product
    // with k exact inside a fused multiply-add: near a multiple of π (the smallest r a double in
    // range gives is about 2^-53) r keeps its full precision. sin (r) = r + r³·P(r²), P the
    // minimax polynomial of degree 6 for the relative error (2^-52.5 on [-π/2, π/2]), evaluated
    // by Estrin's scheme: a short chain for operator 4's feedback loop.
    template <class D, class V = hn::Vec<D>>
    HWY_INLINE V sine (D d, V x)
    {
        const hn::RebindToUnsigned<D> du;
        const V k = hn::Round (hn::Mul (x, hn::Set (d, 0.3183098861837907)));
#if HWY_NATIVE_FMA
        V r = hn::MulAdd (k, hn::Set (d, -3.141592653589793), x);
        r = hn::MulAdd (k, hn::Set (d, -1.2246467991473532e-16), r);
        r = hn::MulAdd (k, hn::Set (d, 2.9947698097183397e-33), r);
#else
        // Without fused multiply-add (the baseline targets), π in four parts short enough that
        // every product with k is exact on its own (Highway's split).
        V r = hn::MulAdd (k, hn::Set (d, -3.1415926218032836914), x);
        r = hn::MulAdd (k, hn::Set (d, -3.1786509424591713469e-8), r);
        r = hn::MulAdd (k, hn::Set (d, -1.2246467864107188502e-16), r);
        r = hn::MulAdd (k, hn::Set (d, -1.2736634327021899816e-24), r);
#endif

        const V r2 = hn::Mul (r, r);
        const V r4 = hn::Mul (r2, r2);
        const V c01 = hn::MulAdd (hn::Set (d, 0.008333333333285538), r2, hn::Set (d, -0.16666666666666186));
        const V c23 = hn::MulAdd (hn::Set (d, 2.755731660041006e-06), r2, hn::Set (d, -0.00019841269825055183));
        const V c45 = hn::MulAdd (hn::Set (d, 1.604809508776803e-10), r2, hn::Set (d, -2.5051880264261064e-08));
        const V c456 = hn::MulAdd (hn::Set (d, -7.373340454952576e-13), r4, c45);
        const V c0123 = hn::MulAdd (c23, r4, c01);
        const V polynomial = hn::MulAdd (c456, hn::Mul (r4, r4), c0123);
        const V sinR = hn::MulAdd (polynomial, hn::Mul (r2, r), r);

        // sin (kπ + r) = (-1)^k sin (r): k + 1.5·2^52 holds k in its low mantissa bits.
        const V parity = hn::BitCast (d, hn::ShiftLeft<63> (hn::BitCast (du, hn::Add (k, hn::Set (d, 0x1.8p52)))));
        return hn::Xor (sinR, parity);
    }

    // (float) std::sin (x), lane by lane, from the vector sine y. y settles the float when its
    // distance from the nearest float rounding boundary (the half-way pattern in the 29 bits below
    // float precision) exceeds kSinRoundingMargin ulps of y: then std::sin's result, within that
    // margin of y, rounds to the same float. Where it does not (about one sine in ten million) and
    // where |x| lies outside [low, high) (the trusted range, NaN included; a lane not rendered
    // gets bounds that take any finite x, so that it never sends its vector to the fallback), the
    // lane takes std::sin itself.
    template <class D, class V = hn::Vec<D>, class VF = hn::Vec<DF<D>>>
    HWY_INLINE VF exactFloatSine (D d, V x, V low, V high)
    {
        const DF<D> df;
        const hn::RebindToSigned<D> di;
        using I = hn::TFromD<decltype (di)>;
        const V y = sine (d, x);

        // +0 (a note's first sample, where phase and modulation are 0) is in range: the vector
        // sine gives +0 for it, std::sin's exact result.
        const V magnitude = hn::Abs (x);
        const auto positiveZero = hn::RebindMask (d, hn::Eq (hn::BitCast (di, x), hn::Zero (di)));
        const auto inRange = hn::And (hn::Or (hn::Ge (magnitude, low), positiveZero), hn::Lt (magnitude, high));
        // (bits − (half-way − margin)) mod 2^29 ≤ 2 × margin: the 29 bits lie within the margin of
        // the half-way pattern (the sign bit is far above them).
        const auto offset = hn::And (
            hn::Sub (hn::BitCast (di, y), hn::Set (di, (I) (exactness::kHalfWay - exactness::kSinRoundingMargin))),
            hn::Set (di, (I) exactness::kBelowFloatPrecision));
        const auto nearHalfWay = hn::Lt (offset, hn::Set (di, (I) (2 * exactness::kSinRoundingMargin + 1)));
        const auto settled = hn::AndNot (hn::RebindMask (d, nearHalfWay), inRange);

        const VF rounded = hn::DemoteTo (df, y);
        if (HWY_LIKELY (hn::AllTrue (d, settled)))
            return rounded;

        HWY_ALIGN double xs[hn::MaxLanes (d)];
        HWY_ALIGN float result[hn::MaxLanes (d)];
        HWY_ALIGN std::int64_t keep[hn::MaxLanes (d)];
        hn::Store (x, d, xs);
        hn::Store (rounded, df, result);
        hn::Store (hn::BitCast (di, hn::VecFromMask (d, settled)), di, keep);
        // (sin (±0) is ±0 exactly: a note's first sample, where phase and modulation are 0,
        // needs no call.)
        for (std::size_t i = 0; i < hn::Lanes (d); ++i)
            if (keep[i] == 0)
                result[i] = static_cast<float> (xs[i] == 0.0 ? xs[i] : std::sin (xs[i]));
        return hn::Load (df, result);
    }

    // The envelope of one operator for a vector of lanes, in registers: juce::ADSR's stages
    // lane by lane, every step its single-precision arithmetic in its order.
    template <class D>
    struct EnvelopeLanes
    {
        using VF = hn::Vec<DF<D>>;
        using VI = hn::Vec<DI<D>>;
        using State = Envelopes<kLaneCount>;

        VF value, attackRate, decayRate, releaseRate, sustainLevel;
        VI state;

        EnvelopeLanes (const Envelopes<kLaneCount>& env, std::size_t at)
        {
            const DF<D> df;
            const DI<D> di;
            value = hn::Load (df, env.value.data() + at);
            attackRate = hn::Load (df, env.attackRate.data() + at);
            decayRate = hn::Load (df, env.decayRate.data() + at);
            releaseRate = hn::Load (df, env.releaseRate.data() + at);
            sustainLevel = hn::Load (df, env.sustainLevel.data() + at);
            state = hn::Load (di, env.state.data() + at);
        }

        // Puts back the value and state of the lanes in `active`.
        template <class MF, class MI>
        void save (Envelopes<kLaneCount>& env, std::size_t at, MF active, MI activeState) const
        {
            const DF<D> df;
            const DI<D> di;
            hn::Store (hn::IfThenElse (active, value, hn::Load (df, env.value.data() + at)), df, env.value.data() + at);
            hn::Store (
                hn::IfThenElse (activeState, state, hn::Load (di, env.state.data() + at)), di, env.state.data() + at);
        }

        // One sample of juce::ADSR::getNextSample for every lane.
        HWY_INLINE VF next()
        {
            const DF<D> df;
            const DI<D> di;
            const VF zero = hn::Zero (df), one = hn::Set (df, 1.0f);
            const auto stateVector = [&] (std::int32_t s) { return hn::Set (di, s); };
            const auto in = [&] (std::int32_t s) { return hn::Eq (state, stateVector (s)); };

            // attack: value += rate; at 1 or above, 1 and on to decay (or sustain without decay).
            VF attackValue = hn::Add (value, attackRate);
            const auto attackDone = hn::Ge (attackValue, one);
            attackValue = hn::IfThenElse (attackDone, one, attackValue);
            const VI afterAttack = hn::IfThenElse (hn::RebindMask (di, hn::Gt (decayRate, zero)),
                                                   stateVector (State::decay),
                                                   stateVector (State::sustain));
            const VI attackState =
                hn::IfThenElse (hn::RebindMask (di, attackDone), afterAttack, stateVector (State::attack));

            // decay: value -= rate; at the sustain level or below, the sustain level and on to sustain.
            VF decayValue = hn::Sub (value, decayRate);
            const auto decayDone = hn::Le (decayValue, sustainLevel);
            decayValue = hn::IfThenElse (decayDone, sustainLevel, decayValue);
            const VI decayState = hn::IfThenElse (
                hn::RebindMask (di, decayDone), stateVector (State::sustain), stateVector (State::decay));

            // release: value -= rate; at 0 or below, reset (0 and idle).
            VF releaseValue = hn::Sub (value, releaseRate);
            const auto releaseDone = hn::Le (releaseValue, zero);
            releaseValue = hn::IfThenElse (releaseDone, zero, releaseValue);
            const VI releaseState = hn::IfThenElse (
                hn::RebindMask (di, releaseDone), stateVector (State::idle), stateVector (State::release));

            const auto attacking = in (State::attack), decaying = in (State::decay);
            const auto sustaining = in (State::sustain), releasing = in (State::release);
            const auto idle = in (State::idle);

            // sustain: the sustain level; idle: 0, and the value stays as it is.
            value = hn::IfThenElse (
                hn::RebindMask (df, attacking),
                attackValue,
                hn::IfThenElse (hn::RebindMask (df, decaying),
                                decayValue,
                                hn::IfThenElse (hn::RebindMask (df, sustaining),
                                                sustainLevel,
                                                hn::IfThenElse (hn::RebindMask (df, releasing), releaseValue, value))));
            state =
                hn::IfThenElse (attacking,
                                attackState,
                                hn::IfThenElse (decaying, decayState, hn::IfThenElse (releasing, releaseState, state)));
            return hn::IfThenElse (hn::RebindMask (df, idle), zero, value);
        }
    };

    // What every operator loop of a group of lanes needs: where the group starts, the lanes
    // rendered, and the bounds of |x| the vector sine is trusted within for each lane.
    template <class D>
    struct Group
    {
        using V = hn::Vec<D>;
        std::size_t at;
        hn::Mask<D> active;
        hn::Mask<DF<D>> activeF;
        V low, high;
    };

    // How an operator's envelope samples are read: every sample its own, or one for the chunk.
    struct EnvelopeRun
    {
        const float* samples; // lane-major per sample, from the group's first lane
        std::size_t stride;   // floats from one sample to the next: 0 while held
    };

    // One operator of a group of lanes through a chunk, sample by sample: its phase, its
    // modulation by the higher operators in Sources (bit j: operator j + 1, routed to it in some
    // lane) or, for operator 4, by its own smoothed output, its sine times its envelope; each step
    // as renderLane takes it. Steady: the increments hold through the chunk.
    template <class D, bool Steady, unsigned Sources>
    struct OperatorLoop
    {
        using V = hn::Vec<D>;
        using VF = hn::Vec<DF<D>>;

        VoiceBank* bank;
        KernelScratch* k;
        std::size_t op, at;
        hn::Mask<D> active;
        hn::Mask<DF<D>> activeF;
        V low, high, phase, increment, ratio, rate;
        EnvelopeRun envelope;
        VF level[kNumOperators];
        hn::Mask<DF<D>> routed[kNumOperators];
        VF feedback, memory; // operator 4

        HWY_INLINE void
            start (VoiceBank& b, KernelScratch& scratch, std::size_t o, const Group<D>& group, EnvelopeRun run)
        {
            const D d;
            const DF<D> df;
            const DI<D> di;
            bank = &b;
            k = &scratch;
            op = o;
            at = group.at;
            active = group.active;
            activeF = group.activeF;
            low = group.low;
            high = group.high;
            envelope = run;
            phase = hn::Load (d, b.phase[op].data() + at);
            if constexpr (Steady)
            {
                increment = hn::Load (d, scratch.increment[op] + at);
            }
            else
            {
                ratio = hn::Load (d, b.lanes.ratio[op].data() + at);
                rate = hn::Load (d, b.sampleRate.data() + at);
            }

            const auto modulators = hn::Load (di, b.lanes.modulators[op].data() + at);
            for (std::size_t j = 0; j < (std::size_t) kNumOperators; ++j)
                if (((Sources >> j) & 1u) != 0)
                {
                    level[j] = hn::Load (df, b.lanes.level[j].data() + at);
                    routed[j] = hn::RebindMask (
                        df, hn::Ne (hn::And (modulators, hn::Set (di, (std::int32_t) (1u << j))), hn::Zero (di)));
                }

            if (op + 1 == (std::size_t) kNumOperators)
            {
                // renderLane adds feedback only where it is above 0: elsewhere memory × 0 × 7 is
                // ±0 (the memory is finite), and +0 + ±0 the +0 it leaves.
                const VF amount = hn::Load (df, b.lanes.feedback.data() + at);
                feedback = hn::IfThenElseZero (hn::Gt (amount, hn::Zero (df)), amount);
                memory = hn::Load (df, b.feedbackMemory.data() + at);
            }
        }

        // The phase before sample n, the phase after it kept.
        HWY_INLINE V nextPhase (std::size_t n)
        {
            const D d;
            V step;
            if constexpr (Steady)
                step = increment;
            else
                step = hn::Div (hn::Mul (ratio, hn::Load (d, k->frequency[n] + at)), rate);
            const V before = phase;
            const V next = hn::Add (before, step);
            const V one = hn::Set (d, 1.0);
            phase = hn::IfThenElse (hn::Ge (next, one), hn::Sub (next, one), next);
            return before;
        }

        // envelope × sine of 2π × phase + modulation, stored as the operator's output at n.
        HWY_INLINE VF sound (std::size_t n, V phaseBefore, VF modulation)
        {
            const D d;
            const DF<D> df;
            const V x = hn::Add (hn::Mul (hn::Set (d, kTwoPi), phaseBefore), hn::PromoteTo (d, modulation));
            const VF o =
                hn::Mul (hn::Load (df, envelope.samples + n * envelope.stride), exactFloatSine (d, x, low, high));
            hn::Store (o, df, k->output[op][n] + at);
            return o;
        }

        // Operators 1 to 3 at sample n: renderLane's `float m = 0.0f; m += ...` over the routed
        // higher operators (already rendered for sample n) in operator order. A lane not routed
        // from operator j adds +0 where renderLane adds nothing: the same m, since m is never -0
        // (it starts at +0, and +0 + -0 is +0).
        HWY_INLINE void nextModulated (std::size_t n)
        {
            const DF<D> df;
            const V before = nextPhase (n);
            VF m = hn::Zero (df);
            for (std::size_t j = 0; j < (std::size_t) kNumOperators; ++j)
                if (((Sources >> j) & 1u) != 0)
                    m = hn::Add (m,
                                 hn::IfThenElseZero (routed[j],
                                                     hn::Mul (hn::Mul (hn::Load (df, k->output[j][n] + at), level[j]),
                                                              hn::Set (df, kModulationScale))));
            sound (n, before, m);
        }

        // Operator 4 at sample n, and its smoothed output for the next. With feedback in some lane,
        // renderLane's `m = 0 + memory × feedback × 7`; without feedback anywhere, its untouched +0.
        template <bool Feedback>
        HWY_INLINE void nextTop (std::size_t n)
        {
            const DF<D> df;
            const V before = nextPhase (n);
            VF m = hn::Zero (df);
            if constexpr (Feedback)
                m = hn::Add (m, hn::Mul (hn::Mul (memory, feedback), hn::Set (df, kModulationScale)));
            const VF o = sound (n, before, m);
            memory = hn::Mul (hn::Add (o, memory), hn::Set (df, kFeedbackSmoothing));
        }

        // Puts the lanes' new phase (and memory) back; the lanes not rendered keep theirs.
        HWY_INLINE void save()
        {
            const D d;
            const DF<D> df;
            hn::Store (hn::IfThenElse (active, phase, hn::Load (d, bank->phase[op].data() + at)),
                       d,
                       bank->phase[op].data() + at);
            if (op + 1 == (std::size_t) kNumOperators)
                hn::Store (hn::IfThenElse (activeF, memory, hn::Load (df, bank->feedbackMemory.data() + at)),
                           df,
                           bank->feedbackMemory.data() + at);
        }
    };

    // A chunk of the lanes in a LaneSet, in vectors of D, in place in the bank.
    template <class D>
    struct Chunk
    {
        using V = hn::Vec<D>;
        using VF = hn::Vec<DF<D>>;
        static constexpr std::size_t kMaxGroups = KernelScratch::kLanes / hn::MaxLanes (D());
        static constexpr std::size_t kMostChains = 4; // feedback chains rendered side by side

        D d;
        VoiceBank& bank;
        KernelScratch& k;
        std::size_t count;
        std::size_t width = hn::Lanes (d);
        std::size_t numGroups = 0;
        Group<D> groups[kMaxGroups];
        // The lanes rendered, as masks of doubles and of 32-bit lanes.
        alignas (64) std::int64_t activeLanes[KernelScratch::kLanes] = {};
        alignas (64) std::int32_t activeNarrow[KernelScratch::kLanes] = {};
        bool steady = true; // every lane keeps its pitch through the chunk

        Chunk (D tag, VoiceBank& b, KernelScratch& scratch, LaneSet lanes, std::size_t samples)
            : d (tag), bank (b), k (scratch), count (samples)
        {
            const hn::RebindToSigned<D> di;
            for (std::size_t lane = 0; lane < KernelScratch::kLanes; ++lane)
            {
                activeLanes[lane] = (lanes >> lane) & 1u ? -1 : 0;
                activeNarrow[lane] = (std::int32_t) activeLanes[lane];
            }
            for (std::size_t g = 0; g < KernelScratch::kLanes; g += width)
                if (((lanes >> g) & ((1u << width) - 1u)) != 0)
                {
                    auto& group = groups[numGroups++];
                    group.at = g;
                    group.active = hn::RebindMask (d, hn::Ne (hn::Load (di, activeLanes + g), hn::Zero (di)));
                    group.activeF = hn::RebindMask (DF<D>(), activeNarrowAt (g));
                    // A lane not rendered takes any finite x: its stale state must not send the
                    // vector to the fallback.
                    group.low = hn::IfThenElse (
                        group.active, hn::Set (d, exactness::kSmallestTrustedArgument), hn::Set (d, -1.0));
                    group.high = hn::IfThenElse (group.active,
                                                 hn::Set (d, exactness::kSinTrustedRange),
                                                 hn::Set (d, std::numeric_limits<double>::infinity()));
                }
        }

        hn::Mask<DI<D>> activeNarrowAt (std::size_t g) const
        {
            const DI<D> di;
            return hn::Ne (hn::Load (di, activeNarrow + g), hn::Zero (di));
        }

        // current + (target - current) × glideStep, as renderLane steps it.
        HWY_INLINE V nextFrequency (V current, std::size_t g) const
        {
            return hn::Add (current,
                            hn::Mul (hn::Sub (hn::Load (d, bank.targetFrequency.data() + g), current),
                                     hn::Load (d, bank.lanes.glideStep.data() + g)));
        }

        // Pitch: glide toward the target, then bend. Lanes whose next glide step leaves the pitch
        // where it is keep it through the chunk: their increments, ratio × f / rate (the float ratio
        // widened, multiplied, then divided, as renderLane does), are computed once.
        void advancePitch()
        {
            for (std::size_t i = 0; i < numGroups && steady; ++i)
            {
                const auto g = groups[i].at;
                const V current = hn::Load (d, bank.currentFrequency.data() + g);
                steady =
                    hn::AllTrue (d, hn::Or (hn::Eq (nextFrequency (current, g), current), hn::Not (groups[i].active)));
            }

            for (std::size_t i = 0; i < numGroups; ++i)
            {
                const auto g = groups[i].at;
                V current = hn::Load (d, bank.currentFrequency.data() + g);
                const V bend = hn::Load (d, bank.lanes.bend.data() + g);
                if (steady)
                {
                    const V f = hn::Mul (current, bend);
                    for (std::size_t op = 0; op < (std::size_t) kNumOperators; ++op)
                        hn::Store (hn::Div (hn::Mul (hn::Load (d, bank.lanes.ratio[op].data() + g), f),
                                            hn::Load (d, bank.sampleRate.data() + g)),
                                   d,
                                   k.increment[op] + g);
                    continue;
                }

                const V before = current;
                for (std::size_t n = 0; n < count; ++n)
                {
                    current = nextFrequency (current, g);
                    hn::Store (hn::Mul (current, bend), d, k.frequency[n] + g);
                }
                hn::Store (hn::IfThenElse (groups[i].active, current, before), d, bank.currentFrequency.data() + g);
            }
        }

        // Operator op's envelope for group i through the chunk: its samples into the scratch's
        // envelope slot, its state back. An envelope that sustains in every lane rendered gives the
        // sustain level every sample (renderLane sets its value to it every sample), one idle in
        // every lane 0 and stays as it is; only the others step.
        EnvelopeRun runEnvelope (std::size_t op, std::size_t i, std::size_t slot, bool& idle)
        {
            using State = Envelopes<kLaneCount>;
            const DF<D> df;
            const DI<D> di;
            const auto g = groups[i].at;
            const auto activeI = activeNarrowAt (g);
            const auto activeF = hn::RebindMask (df, activeI);
            auto& envelopes = bank.envelopes[op];
            EnvelopeLanes<D> envelope (envelopes, g);
            float* samples = k.envelope[slot][0] + g;
            const auto everyLaneIn = [&] (std::int32_t s)
            { return hn::AllTrue (di, hn::Or (hn::Eq (envelope.state, hn::Set (di, s)), hn::Not (activeI))); };

            idle = false;
            if (everyLaneIn (State::sustain))
            {
                hn::Store (envelope.sustainLevel, df, samples);
                envelope.value = envelope.sustainLevel;
                envelope.save (envelopes, g, activeF, activeI);
                return { samples, 0 };
            }
            if (everyLaneIn (State::idle))
            {
                idle = true;
                hn::Store (hn::Zero (df), df, samples);
                return { samples, 0 };
            }
            // Every lane rendered in one moving stage (a note's attack, its decay, its release):
            // that stage's step alone, until a lane's step would end the stage; from there (or
            // for mixed stages throughout) every stage's step, lane by lane.
            std::size_t n = 0;
            const auto runStage = [&] (auto step, auto ends)
            {
                for (; n < count; ++n)
                {
                    const VF next = step (envelope.value);
                    if (! hn::AllFalse (df, hn::And (ends (next), activeF)))
                        break;
                    envelope.value = next;
                    hn::Store (next, df, k.envelope[slot][n] + g);
                }
            };
            if (everyLaneIn (State::attack))
                runStage ([&] (VF v) { return hn::Add (v, envelope.attackRate); },
                          [&] (VF v) { return hn::Ge (v, hn::Set (df, 1.0f)); });
            else if (everyLaneIn (State::decay))
                runStage ([&] (VF v) { return hn::Sub (v, envelope.decayRate); },
                          [&] (VF v) { return hn::Le (v, envelope.sustainLevel); });
            else if (everyLaneIn (State::release))
                runStage ([&] (VF v) { return hn::Sub (v, envelope.releaseRate); },
                          [&] (VF v) { return hn::Le (v, hn::Zero (df)); });

            for (; n < count; ++n)
                hn::Store (envelope.next(), df, k.envelope[slot][n] + g);
            envelope.save (envelopes, g, activeF, activeI);
            return { samples, KernelScratch::kLanes };
        }

        // An operator below 4 at level 0 in every lane rendered, or idle in every one, is heard
        // nowhere: its output is 0 and its sine unneeded (level × its output, or 0 × its sine, is
        // ±0, and adding ±0 to the +0 renderLane starts from, or to anything else, changes nothing).
        bool silent (std::size_t op, std::size_t i, bool idle) const
        {
            const DF<D> df;
            const auto g = groups[i].at;
            const auto activeF = hn::RebindMask (df, activeNarrowAt (g));
            return idle
                   || hn::AllTrue (df,
                                   hn::Or (hn::Eq (hn::Load (df, bank.lanes.level[op].data() + g), hn::Zero (df)),
                                           hn::Not (activeF)));
        }

        void silence (std::size_t op, std::size_t i)
        {
            const DF<D> df;
            for (std::size_t n = 0; n < count; ++n)
                hn::Store (hn::Zero (df), df, k.output[op][n] + groups[i].at);
        }

        // A silent operator's phase still moves on, as renderLane moves it.
        template <bool Steady>
        HWY_NOINLINE void renderSilent (std::size_t op, std::size_t i, EnvelopeRun run)
        {
            silence (op, i);
            OperatorLoop<D, Steady, 0> loop;
            loop.start (bank, k, op, groups[i], run);
            for (std::size_t n = 0; n < count; ++n)
                loop.nextPhase (n);
            loop.save();
        }

        // Which higher operators modulate operator op in some lane rendered of group i, as Sources.
        unsigned sourcesOf (std::size_t op, std::size_t i) const
        {
            unsigned sources = 0;
            for (std::size_t lane = groups[i].at; lane < groups[i].at + width; ++lane)
                if (activeLanes[lane] != 0)
                    sources |= (unsigned) bank.lanes.modulators[op][lane];
            return sources;
        }

        template <bool Steady, unsigned Sources>
        HWY_NOINLINE void renderOperator (std::size_t op, std::size_t i, EnvelopeRun run)
        {
            OperatorLoop<D, Steady, Sources> loop;
            loop.start (bank, k, op, groups[i], run);
            for (std::size_t n = 0; n < count; ++n)
            {
                if constexpr (Sources == 0)
                {
                    if (op + 1 == (std::size_t) kNumOperators)
                    {
                        loop.template nextTop<false> (n);
                        continue;
                    }
                }
                loop.nextModulated (n);
            }
            loop.save();
        }

        template <bool Steady>
        void renderOperator (std::size_t op, std::size_t i, unsigned sources, EnvelopeRun run)
        {
            switch (sources)
            {
                case 0b0000:
                    return renderOperator<Steady, 0b0000> (op, i, run);
                case 0b0010:
                    return renderOperator<Steady, 0b0010> (op, i, run);
                case 0b0100:
                    return renderOperator<Steady, 0b0100> (op, i, run);
                case 0b0110:
                    return renderOperator<Steady, 0b0110> (op, i, run);
                case 0b1000:
                    return renderOperator<Steady, 0b1000> (op, i, run);
                case 0b1010:
                    return renderOperator<Steady, 0b1010> (op, i, run);
                case 0b1100:
                    return renderOperator<Steady, 0b1100> (op, i, run);
                default:
                    return renderOperator<Steady, 0b1110> (op, i, run);
            }
        }

        // Operators below `end` (with operator 4 among them only without feedback), one at a time
        // through the whole chunk: a run of independent sines, the operator's state in registers.
        void renderOperatorsBelow (std::size_t end)
        {
            for (std::size_t op = end; op-- > 0;)
                for (std::size_t i = 0; i < numGroups; ++i)
                {
                    bool idle = false;
                    const auto run = runEnvelope (op, i, 0, idle);
                    const bool heard = op + 1 == (std::size_t) kNumOperators || ! silent (op, i, idle);
                    if (! heard)
                        steady ? renderSilent<true> (op, i, run) : renderSilent<false> (op, i, run);
                    else if (steady)
                        renderOperator<true> (op, i, sourcesOf (op, i), run);
                    else
                        renderOperator<false> (op, i, sourcesOf (op, i), run);
                }
        }

        // With feedback, operator 4 hears its own smoothed output of the sample before: a chain
        // from sample to sample, in up to kMostChains groups side by side (the chains are
        // independent, so one waits while another computes). Operator 3 (modulated by operator 4,
        // or by nothing) comes right after it in each sample, so the CPU has its independent sines
        // to work on too; operators 2 and 1 then go one at a time.
        template <std::size_t G, bool Steady, unsigned Op3Sources>
        HWY_NOINLINE void renderChains (std::size_t first)
        {
            constexpr std::size_t top = kNumOperators - 1;
            OperatorLoop<D, Steady, 0> chain[G];
            OperatorLoop<D, Steady, Op3Sources> below[G];
            bool belowHeard[G];
            for (std::size_t c = 0; c < G; ++c)
            {
                bool idle = false;
                chain[c].start (bank, k, top, groups[first + c], runEnvelope (top, first + c, 0, idle));
                below[c].start (bank, k, top - 1, groups[first + c], runEnvelope (top - 1, first + c, 1, idle));
                belowHeard[c] = ! silent (top - 1, first + c, idle);
                if (! belowHeard[c])
                    silence (top - 1, first + c);
            }

            for (std::size_t n = 0; n < count; ++n)
            {
                for (std::size_t c = 0; c < G; ++c)
                    chain[c].template nextTop<true> (n);
                for (std::size_t c = 0; c < G; ++c)
                    if (belowHeard[c])
                        below[c].nextModulated (n);
                    else
                        below[c].nextPhase (n);
            }

            for (std::size_t c = 0; c < G; ++c)
            {
                chain[c].save();
                below[c].save();
            }
        }

        template <std::size_t G>
        void renderChains (std::size_t first)
        {
            bool op3Modulated = false;
            for (std::size_t c = 0; c < G; ++c)
                op3Modulated = op3Modulated || sourcesOf (kNumOperators - 2, first + c) != 0;
            if (steady)
                op3Modulated ? renderChains<G, true, 0b1000> (first) : renderChains<G, true, 0> (first);
            else
                op3Modulated ? renderChains<G, false, 0b1000> (first) : renderChains<G, false, 0> (first);
        }

        void renderWithFeedback()
        {
            for (std::size_t first = 0; first < numGroups; first += kMostChains)
            {
                switch (std::min (kMostChains, numGroups - first))
                {
                    case 1:
                        renderChains<1> (first);
                        break;
                    case 2:
                        renderChains<2> (first);
                        break;
                    case 3:
                        renderChains<3> (first);
                        break;
                    default:
                        renderChains<4> (first);
                        break;
                }
            }
            renderOperatorsBelow (kNumOperators - 2);
        }

        bool anyFeedback() const
        {
            for (std::size_t lane = 0; lane < KernelScratch::kLanes; ++lane)
                if (activeLanes[lane] != 0 && bank.lanes.feedback[lane] > 0.0f)
                    return true;
            return false;
        }

        // The carriers in operator order from +0 (an operator that is not a lane's carrier adds +0
        // there: the same sum), times (velocity gain × output scale), folded together in the
        // bank's gain: renderLane's `velocityGain * scale * sum` associates as
        // (velocityGain * scale) * sum. One carrier at a time over the chunk, the partial sums in
        // the voice rows.
        void sumCarriers()
        {
            const DF<D> df;
            const DI<D> di;
            for (std::size_t i = 0; i < numGroups; ++i)
            {
                const auto g = groups[i].at;
                const auto activeI = activeNarrowAt (g);
                const auto carriers = hn::Load (di, bank.lanes.carriers.data() + g);
                for (std::size_t n = 0; n < count; ++n)
                    hn::Store (hn::Zero (df), df, k.voice[n] + g);
                for (std::size_t c = 0; c < (std::size_t) kNumOperators; ++c)
                {
                    const auto bit = hn::Ne (hn::And (carriers, hn::Set (di, (std::int32_t) (1u << c))), hn::Zero (di));
                    if (hn::AllFalse (di, hn::And (bit, activeI)))
                        continue;
                    const auto carrier = hn::RebindMask (df, bit);
                    const VF level = hn::Load (df, bank.lanes.level[c].data() + g);
                    for (std::size_t n = 0; n < count; ++n)
                        hn::Store (
                            hn::Add (hn::Load (df, k.voice[n] + g),
                                     hn::IfThenElseZero (carrier, hn::Mul (hn::Load (df, k.output[c][n] + g), level))),
                            df,
                            k.voice[n] + g);
                }
                const VF gain = hn::Load (df, bank.lanes.gain.data() + g);
                for (std::size_t n = 0; n < count; ++n)
                    hn::Store (hn::Mul (gain, hn::Load (df, k.voice[n] + g)), df, k.voice[n] + g);
            }
        }

        void render()
        {
            advancePitch();
            if (anyFeedback())
                renderWithFeedback();
            else
                renderOperatorsBelow (kNumOperators);
            sumCarriers();
        }
    };

    std::int64_t RenderLanesImpl (VoiceBank& bank, LaneSet lanes, int numSamples, KernelScratch& k)
    {
#if HWY_TARGET == HWY_SCALAR
        // Without vectors (the SSE2 baseline), the reference loop is the fastest way there is.
        float out[kKernelChunk];
        for (int lane = 0; lane < kMaxVoices; ++lane)
            if (((lanes >> lane) & 1u) != 0)
            {
                bank.renderLane (lane, out, numSamples);
                for (int n = 0; n < numSamples; ++n)
                    k.voice[n][lane] = out[n];
            }
#else
        // The narrowest vector that holds the lanes when they are few and first (the synthesiser
        // takes free voices in order): one voice does not pay for seven others.
        const hn::ScalableTag<double> full;
        const hn::CappedTag<double, 2> pair;
        const hn::CappedTag<double, 4> quarter;
        const auto count = (std::size_t) numSamples;
        if (lanes < (1u << hn::Lanes (pair)))
            Chunk<decltype (pair)> (pair, bank, k, lanes, count).render();
        else if (lanes < (1u << hn::Lanes (quarter)))
            Chunk<decltype (quarter)> (quarter, bank, k, lanes, count).render();
        else
            Chunk<decltype (full)> (full, bank, k, lanes, count).render();
#endif
        return HWY_TARGET;
    }

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
    // Eight rows of eight floats transposed in registers: out[j][i] = rows[i][j].
    template <class D8>
    HWY_INLINE void transpose8 (D8 d, const float* const rows[8], float* const out[8])
    {
        const hn::Repartition<double, D8> dd;
        using V = hn::Vec<D8>;
        V t[8];
        for (std::size_t i = 0; i < 8; i += 2)
        {
            const V a = hn::LoadU (d, rows[i]), b = hn::LoadU (d, rows[i + 1]);
            t[i] = hn::InterleaveLower (a, b);
            t[i + 1] = hn::InterleaveUpper (d, a, b);
        }
        V u[8];
        for (std::size_t half = 0; half < 8; half += 4)
            for (std::size_t i = 0; i < 2; ++i)
            {
                const auto a = hn::BitCast (dd, t[half + i]), b = hn::BitCast (dd, t[half + i + 2]);
                u[half + 2 * i] = hn::BitCast (d, hn::InterleaveLower (a, b));
                u[half + 2 * i + 1] = hn::BitCast (d, hn::InterleaveUpper (dd, a, b));
            }
        for (std::size_t j = 0; j < 4; ++j)
        {
            hn::Store (hn::ConcatLowerLower (d, u[4 + j], u[j]), d, out[j]);
            hn::Store (hn::ConcatUpperUpper (d, u[4 + j], u[j]), d, out[4 + j]);
        }
    }
#endif

    // Transposes the groups of eight lanes that hold a lane of `lanes` into k.byLane.
    void transposeLanes (KernelScratch& k, LaneSet lanes, std::size_t count)
    {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
        const hn::CappedTag<float, 8> d;
        constexpr std::size_t kBlock = 8;
        for (std::size_t g = 0; g < KernelScratch::kLanes; g += kBlock)
        {
            if (((lanes >> g) & 0xFFu) == 0)
                continue;
            for (std::size_t n = 0; n < count; n += kBlock)
            {
                const float* rows[kBlock];
                float* columns[kBlock];
                for (std::size_t i = 0; i < kBlock; ++i)
                {
                    rows[i] = k.voice[n + i] + g; // rows past the chunk's samples: read, never used
                    columns[i] = k.byLane[g + i] + n;
                }
                transpose8 (d, rows, columns);
            }
        }
#else
        for (std::size_t lane = 0; lane < KernelScratch::kLanes; ++lane)
            if (((lanes >> lane) & 1u) != 0)
                for (std::size_t n = 0; n < count; ++n)
                    k.byLane[lane][n] = k.voice[n][lane];
#endif
    }

    void SpreadLanesImpl (KernelScratch& k, LaneSet lanes, float* const* outputs, int numSamples)
    {
        const auto count = (std::size_t) numSamples;
        transposeLanes (k, lanes, count);
        for (std::size_t lane = 0; lane < KernelScratch::kLanes; ++lane)
            if (((lanes >> lane) & 1u) != 0)
                for (std::size_t n = 0; n < count; ++n)
                    outputs[lane][n] = 0.0f + k.byLane[lane][n]; // into silence, as the synthesiser adds
    }

    void AddLanesImpl (KernelScratch& k, const int* lanes, int numLanes, float* into, int numSamples)
    {
        const auto count = (std::size_t) numSamples;
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
        for (std::size_t n = 0; n < count; ++n)
        {
            float sum = into[n];
            for (int i = 0; i < numLanes; ++i)
                sum += k.voice[n][lanes[i]];
            into[n] = sum;
        }
#else
        // Each lane's samples side by side, so that the sums run along the samples: every sample
        // still adds the lanes one after another in the order given, from what `into` holds.
        const hn::CappedTag<float, 8> d;
        constexpr std::size_t kBlock = 8;
        LaneSet present = 0;
        for (int i = 0; i < numLanes; ++i)
            present |= LaneSet { 1 } << lanes[i];
        transposeLanes (k, present, count);
        const auto& byLane = k.byLane;

        HWY_ALIGN float sums[KernelScratch::kChunk] = {};
        std::copy (into, into + count, sums);
        for (std::size_t n = 0; n < count; n += 2 * kBlock)
        {
            // Two runs of eight samples at once: two independent chains of additions.
            auto first = hn::Load (d, sums + n), second = hn::Load (d, sums + n + kBlock);
            for (int i = 0; i < numLanes; ++i)
            {
                first = hn::Add (first, hn::Load (d, byLane[lanes[i]] + n));
                second = hn::Add (second, hn::Load (d, byLane[lanes[i]] + n + kBlock));
            }
            hn::Store (first, d, sums + n);
            hn::Store (second, d, sums + n + kBlock);
        }
        std::copy (sums, sums + count, into);
#endif
    }

    void VectorSineImpl (const double* x, double* y, std::size_t count)
    {
        const hn::ScalableTag<double> d;
        const std::size_t width = hn::Lanes (d);
        std::size_t i = 0;
        for (; i + width <= count; i += width)
            hn::StoreU (sine (d, hn::LoadU (d, x + i)), d, y + i);
        for (; i < count; ++i)
        {
            HWY_ALIGN double in[hn::MaxLanes (d)] = {};
            HWY_ALIGN double out[hn::MaxLanes (d)];
            in[0] = x[i];
            hn::Store (sine (d, hn::Load (d, in)), d, out);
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
HWY_EXPORT (AddLanesImpl);
HWY_EXPORT (SpreadLanesImpl);

std::int64_t renderLanes (VoiceBank& bank, LaneSet lanes, int numSamples, KernelScratch& scratch) noexcept
{
    return HWY_DYNAMIC_DISPATCH (RenderLanesImpl) (bank, lanes, numSamples, scratch);
}

void addLanes (KernelScratch& scratch, const int* lanes, int numLanes, float* into, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (AddLanesImpl) (scratch, lanes, numLanes, into, numSamples);
}

void spreadLanes (KernelScratch& scratch, LaneSet lanes, float* const* outputs, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (SpreadLanesImpl) (scratch, lanes, outputs, numSamples);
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
