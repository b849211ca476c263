/*
 * Checks QuorVoice inside a juce::Synthesiser against closed-form expectations. Each test builds a
 * VoiceRig, writes parameter values into the fields the voices read, and plays notes and wheel
 * moves through the synthesiser. It then renders in blocks and compares channel 0 with a formula
 * built from juce::ADSR envelopes and sines. A parameter written between rendering calls is
 * expected to reach a sounding voice at the next call. The routing tests tap each operator's
 * output through tapOperatorOutputs and check it against the documented modulation edges and
 * carriers.
 */
#include "QuorVoice.h"
#include "support/OwnedParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Every rig and reference envelope runs at this rate, so sample n of a render lies at n / 48000
// seconds.
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

// The synthesiser's MIDI handler is made public, so a test can deliver a pitch-wheel message
// directly between two rendering calls.
struct TestSynth : juce::Synthesiser
{
    using juce::Synthesiser::handleMidiEvent; // as the render loop would deliver a message
};

// A synthesiser with QuorVoices reading parameter values the test owns.
class VoiceRig : public test::OwnedParams
{
public:
    TestSynth synth;

    // The sound is added before the voices, and each voice is prepared at kRate only after it has
    // been added, since voice() finds voices through the synthesiser. Every voice is handed the
    // address of the rig's pointers, so a value the test writes into a field such as level or algo
    // is what the voices read at their next rendering call.
    explicit VoiceRig (int numVoices = 1)
    {
        synth.addSound (new QuorSound());
        for (int v = 0; v < numVoices; ++v)
            synth.addVoice (new QuorVoice (&pointers));
        // With a single voice, note stealing lets a new note take over the busy voice instead of
        // being dropped.
        synth.setNoteStealingEnabled (true);
        synth.setCurrentPlaybackSampleRate (kRate);
        for (int v = 0; v < numVoices; ++v)
            voice (v).prepare (kRate);
    }

    // Every voice the rig adds is a QuorVoice, so the cast holds for any index below the number of
    // voices.
    QuorVoice& voice (int index = 0) { return *dynamic_cast<QuorVoice*> (synth.getVoice (index)); }

    // Levels are stored from index 0, so l1 is operator 1's level at index 0.
    void setLevels (float l1, float l2, float l3, float l4)
    {
        level[0] = l1;
        level[1] = l2;
        level[2] = l3;
        level[3] = l4;
    }

    // op counts from 0 for operator 1. Times are in seconds and sustain is a level, as juce::ADSR
    // takes them.
    void setEnvelope (int op, float a, float d, float s, float r)
    {
        attack[(size_t) op] = a;
        decay[(size_t) op] = d;
        sustain[(size_t) op] = s;
        release[(size_t) op] = r;
    }

    // Returns a juce::ADSR with operator op's current settings, already triggered, so its
    // successive getNextSample() values are the envelope an operator starting its note now should
    // follow. Tests take it right after noteOn and step it once per rendered sample. Later writes
    // to the rig's settings do not reach it.
    juce::ADSR referenceEnvelope (int op) const
    {
        juce::ADSR env;
        env.setSampleRate (kRate);
        env.setParameters ({ attack[(size_t) op], decay[(size_t) op], sustain[(size_t) op], release[(size_t) op] });
        env.noteOn();
        return env;
    }

    // Renders numSamples into a fresh stereo buffer, in rendering calls of blockSize samples.
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 480)
    {
        // The buffer is cleared so that what remains after rendering is the voices' output alone;
        // channel 1 is kept for the channelsEqual check.
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        // The last call takes what is left: 14400 samples in blocks of 512 are 28 calls of 512 and
        // one of 64. The tests that check when a voice frees itself count these calls.
        for (int start = 0; start < numSamples; start += blockSize)
        {
            // Notes and wheel moves reach the synthesiser through direct calls before render, so
            // every call gets an empty MIDI buffer.
            juce::MidiBuffer none;
            synth.renderNextBlock (buffer, none, start, std::min (blockSize, numSamples - start));
        }
        return buffer;
    }
};

// Largest difference between channel 0 and expected(n).
template <typename Expected>
double worstError (const juce::AudioBuffer<float>& buffer, Expected expected)
{
    // expected is called exactly once per sample, in order from sample 0, which lets a lambda step
    // a reference envelope inside it.
    double worst = 0.0;
    for (int n = 0; n < buffer.getNumSamples(); ++n)
        worst = std::max (worst, std::fabs ((double) buffer.getSample (0, n) - expected (n)));
    return worst;
}

// Uses exact float equality: both channels must carry the same value, not merely a close one.
bool channelsEqual (const juce::AudioBuffer<float>& buffer)
{
    for (int n = 0; n < buffer.getNumSamples(); ++n)
        if (buffer.getSample (0, n) != buffer.getSample (1, n))
            return false;
    return true;
}
} // namespace

namespace
{
// A single carrier (operator 1 at level 1, the others silent) plays gain × envelope × a sine at the
// note's pitch, from phase zero, in every algorithm (each scales its carrier sum by one over the
// root of its carrier count), bent by the wheel, scaled by the velocity from a quarter to full.
struct PlainCarrierCase
{
    const char* what;
    // MIDI note number, and the 14-bit pitch-wheel value with 8192 as its centre.
    int note, wheel;
    float velocity;
    // Index into the algorithm table, in the order of kDocumentedRoutings.
    int algorithm;
    double hertz;
    float gain;
};

// The wheel bends ±2 semitones over its range, so 0 gives −2, 16383 gives (16383 − 8192) / 8192 ×
// 2 = 1.999755859375 and 12288 gives +1. Velocity v gives gain 0.25 + 0.75 v, so 0.5 gives 0.625.
// Twin Stack and Parallel have two carriers (1/√2 ≈ 0.7071) and Additive has four (0.5). C4 is 440
// × 2^(−9/12).
const PlainCarrierCase kPlainCarrierCases[] = {
    { "A4", 69, 8192, 1.0f, 0, 440.0, 1.0f },
    { "C4", 60, 8192, 1.0f, 0, 261.6255653005986, 1.0f },
    { "wheel down", 69, 0, 1.0f, 0, 440.0 * std::pow (2.0, -2.0 / 12.0), 1.0f },
    { "wheel up", 69, 16383, 1.0f, 0, 440.0 * std::pow (2.0, 1.999755859375 / 12.0), 1.0f },
    { "A5, wheel half up", 81, 12288, 1.0f, 0, 880.0 * std::pow (2.0, 1.0 / 12.0), 1.0f },
    { "velocity 0", 69, 8192, 0.0f, 0, 440.0, 0.25f },
    { "velocity 0.5", 69, 8192, 0.5f, 0, 440.0, 0.625f },
    { "Twin Stack", 69, 8192, 1.0f, 1, 440.0, 0.70710677f },
    { "3->Carrier", 69, 8192, 1.0f, 2, 440.0, 1.0f },
    { "Y-Stack", 69, 8192, 1.0f, 3, 440.0, 1.0f },
    { "Parallel", 69, 8192, 1.0f, 4, 440.0, 0.70710677f },
    { "Additive", 69, 8192, 1.0f, 5, 440.0, 0.5f },
};
} // namespace

TEST (Voice, APlainCarrierIsItsEnvelopeTimesASineAtTheNotesPitchAndGain)
{
    for (const auto& c : kPlainCarrierCases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig per case, so no glide or wheel position carries over from the previous case.
        VoiceRig rig;
        rig.algo = (float) c.algorithm;
        rig.setLevels (1.0f, 0.0f, 0.0f, 0.0f); // operator 1 is a carrier in every algorithm
        // The wheel goes in before the note. The synthesiser records the channel's last wheel
        // value and passes it to the voice when the note starts, so the bend applies from sample
        // 0.
        rig.synth.handleMidiEvent (juce::MidiMessage::pitchWheel (1, c.wheel));
        rig.synth.noteOn (1, c.note, c.velocity);
        auto env = rig.referenceEnvelope (0);

        const auto out = rig.render (9600);
        EXPECT_TRUE (channelsEqual (out));
        EXPECT_EQ (out.getSample (0, 0), 0.0f) << "sin of phase 0";
        // Over 9600 samples (0.2 s), the 1e-5 bound also rules out any drift of the sine's phase.
        EXPECT_LT (worstError (out,
                               [&] (int n)
                               { return c.gain * env.getNextSample() * std::sin (kTwoPi * c.hertz * n / kRate); }),
                   1.0e-5);
    }
}

TEST (Voice, AWheelMoveTakesEffectFromTheNextRenderingCall)
{
    VoiceRig rig;
    rig.setLevels (1.0f, 0.0f, 0.0f, 0.0f);
    rig.synth.noteOn (1, 69, 1.0f);
    auto env = rig.referenceEnvelope (0);

    // The first block plays at 440 Hz with the wheel centred; the wheel then drops to 0, two
    // semitones down.
    auto first = rig.render (480);
    rig.synth.handleMidiEvent (juce::MidiMessage::pitchWheel (1, 0));
    auto second = rig.render (4800);

    const double bent = 440.0 * std::pow (2.0, -2.0 / 12.0);
    EXPECT_LT (worstError (first, [&] (int n) { return env.getNextSample() * std::sin (kTwoPi * 440.0 * n / kRate); }),
               1.0e-6);
    EXPECT_LT (worstError (second,
                           [&] (int n)
                           {
                               // The bent sine continues from the phase where the first block
                               // ended, 440 × 480 / 48000 = 4.4 cycles. The phase stays continuous
                               // and only its rate changes.
                               const double cycles = 440.0 * 480 / kRate + bent * n / kRate;
                               return env.getNextSample() * std::sin (kTwoPi * cycles);
                           }),
               1.0e-5);
}

TEST (Voice, AdditiveSumsFourCarriersWithoutLimiting)
{
    VoiceRig rig;
    // Ratio 1 on all four operators keeps their sines in phase, so their peaks add. Four unit
    // carriers scaled by 0.5 give a peak of 2, which must come through unclipped.
    rig.algo = 5.0f;
    for (size_t o = 0; o < 4; ++o)
    {
        rig.ratio[o] = 1.0f;
        // Sustain 1 keeps each envelope at full level once the 1 ms attack is over, long before
        // the measured window that starts at sample 480.
        rig.setEnvelope ((int) o, 0.001f, 0.5f, 1.0f, 0.4f);
    }
    rig.setLevels (1.0f, 1.0f, 1.0f, 1.0f);
    rig.synth.noteOn (1, 69, 1.0f);

    const auto out = rig.render (4800);
    EXPECT_NEAR (out.getMagnitude (0, 480, 4000), 2.0f, 1.0e-4f);
}

TEST (Voice, OperatorTwoModulatesOperatorOneInTheDefaultPatch)
{
    VoiceRig rig; // "Chain", op1 0.9 and op2 0.6 at ratio 1; op3 and op4 silent
    rig.synth.noteOn (1, 69, 1.0f);
    auto env1 = rig.referenceEnvelope (0);
    auto env2 = rig.referenceEnvelope (1);

    const auto out = rig.render (9600);
    EXPECT_LT (worstError (out,
                           [&] (int n)
                           {
                               const double phase = kTwoPi * 440.0 * n / kRate;
                               const double e1 = env1.getNextSample(), e2 = env2.getNextSample();
                               const double modulator = e2 * std::sin (phase);
                               // Operator 2's envelope times a sine at the same pitch, scaled by
                               // its level 0.6 and by 7, is added in radians to operator 1's
                               // phase. Operator 1's level 0.9 scales what is heard, and Chain has
                               // one carrier, so no further scaling applies.
                               return 0.9 * e1 * std::sin (phase + modulator * 0.6 * 7.0);
                           }),
               2.0e-5);
}

TEST (Voice, RaisingFeedbackMidNoteAppliesTheAlreadySmoothedOperatorFourOutput)
{
    VoiceRig rig;
    rig.algo = 5.0f; // "Additive": operator 4 is heard, scaled by 0.5
    rig.ratio[3] = 1.0f;
    rig.setLevels (0.0f, 0.0f, 0.0f, 1.0f);
    rig.synth.noteOn (1, 69, 1.0f);
    auto env4 = rig.referenceEnvelope (3);

    const int before = 1000;
    const auto plain = rig.render (before);

    // With feedback at 0 the memory still follows operator 4: m = (out4 + m) / 2 per sample.
    float memory = 0.0f;
    for (int n = 0; n < before; ++n)
    {
        // Undoing Additive's 0.5 recovers operator 4's output, which with feedback 0 is its
        // envelope times a plain sine.
        const float out4 = plain.getSample (0, n) * 2.0f;
        EXPECT_NEAR (out4, env4.getNextSample() * std::sin (kTwoPi * 440.0 * n / kRate), 1.0e-6) << n;
        // The running memory is kept in float here. After 1000 samples it is the amount operator
        // 4's phase is offset by once feedback is raised.
        memory = (out4 + memory) * 0.5f;
    }

    // Raised between calls, feedback 1 applies at the very next sample. The phase is offset by
    // memory × 7 radians, using the smoothed value built up while feedback was 0 rather than one
    // starting from zero.
    rig.feedback = 1.0f;
    const auto next = rig.render (1);
    const double expected = 0.5 * env4.getNextSample() * std::sin (kTwoPi * 440.0 * before / kRate + memory * 7.0f);
    EXPECT_NEAR (next.getSample (0, 0), expected, 1.0e-6);
}

TEST (Voice, GlideCoefficientFollowsTheGlideTime)
{
    // At 1 s and 44.1 kHz, the pitch moves about 5.67e-5 of the remaining distance per sample.
    EXPECT_NEAR (engine::VoiceBank::glideCoefficient (1.0f, 44100.0), 5.6688e-05, 1.0e-9);
    // A coefficient of 1 means the pitch reaches its target in one sample. A zero time gives it,
    // and so does 0.0158 at 44.1 kHz, while 0.016 already glides.
    EXPECT_EQ (engine::VoiceBank::glideCoefficient (0.0f, 48000.0), 1.0);
    EXPECT_EQ (engine::VoiceBank::glideCoefficient (0.0158f, 44100.0), 1.0) << "under 0.1 ms the pitch jumps";
    EXPECT_LT (engine::VoiceBank::glideCoefficient (0.016f, 44100.0), 1.0);
}

TEST (Voice, GlidesFromThePitchTheVoiceLastRenderedButNeverOnItsFirstNote)
{
    VoiceRig rig;
    rig.glide = 1.0f;
    rig.synth.noteOn (1, 69, 1.0f);
    rig.render (1);
    // With glide at 1 the first note still starts at 440 Hz, since the voice has no earlier pitch
    // to glide from.
    EXPECT_EQ (rig.voice().getCurrentFrequency(), 440.0) << "the first note starts at its own pitch";

    // Stopped without tail-off, the voice is freed, and the next note reuses it. It glides from
    // the 440 Hz it last rendered.
    rig.synth.noteOff (1, 69, 0.0f, false);
    rig.synth.noteOn (1, 81, 1.0f);
    const int steps = 4800;
    rig.render (steps);

    const double c = engine::VoiceBank::glideCoefficient (1.0f, kRate);
    // Each sample moves the frequency by c of the remaining distance, so after 4800 samples a gap
    // of 440 × (1 − c)^4800 below 880 Hz remains.
    EXPECT_NEAR (rig.voice().getCurrentFrequency(), 880.0 - 440.0 * std::pow (1.0 - c, steps), 1.0e-6);
}

TEST (Voice, AReleasedSustainZeroNoteFadesOverItsReleaseTime)
{
    // The "E-Piano" carrier: released mid-decay with sustain 0, it must not stop dead.
    VoiceRig rig;
    rig.setLevels (1.0f, 0.0f, 0.0f, 0.0f);
    // Attack is 2 ms, decay 1.2 s, sustain 0 and release 0.4 s, so after 14400 samples (0.3 s) the
    // note is still in its decay.
    rig.setEnvelope (0, 0.002f, 1.2f, 0.0f, 0.4f);
    rig.synth.noteOn (1, 69, 1.0f);
    auto env = rig.referenceEnvelope (0);

    const int held = 14400, released = 24000;
    // Blocks of 512 end the held part with a 64-sample call, so the note-off does not fall on a
    // round block boundary.
    auto first = rig.render (held, 512);
    rig.synth.noteOff (1, 69, 0.0f, true);
    auto second = rig.render (released, 512);

    // The reference steps through the same 14400 held samples before its own noteOff, so both
    // release from the level the decay had reached.
    for (int n = 0; n < held; ++n)
        env.getNextSample();
    env.noteOff();

    EXPECT_LT (worstError (second,
                           [&] (int n)
                           { return env.getNextSample() * (float) std::sin (kTwoPi * 440.0 * (held + n) / kRate); }),
               1.0e-5);
    // The release lasts 0.4 s (19200 samples) from the note-off. The window from 9600 to 14400
    // lies 0.2 to 0.3 s into it, and the 24000 rendered samples (0.5 s) outlast it.
    EXPECT_GT (second.getMagnitude (0, 9600, 4800), 0.1f) << "still sounding 0.2 s after the note-off";
    EXPECT_FALSE (rig.voice().isVoiceActive()) << "free once the 0.4 s release has ended";
}

TEST (Voice, AnEnvelopeKnobMoveReachesASoundingVoiceAtTheNextRenderingCall)
{
    VoiceRig rig;
    rig.setLevels (1.0f, 0.0f, 0.0f, 0.0f);
    rig.synth.noteOn (1, 69, 1.0f);
    rig.render (48000);

    // Written after a second of holding. The sounding voice must pick up the new sustain level in
    // the next call, so its peak over the following 960 samples is 0.3.
    rig.sustain[0] = 0.3f;
    const auto out = rig.render (960);
    EXPECT_NEAR (out.getMagnitude (0, 0, 960), 0.3f, 1.0e-3f);
}

TEST (Voice, FreesItselfInTheRenderingCallWhereItsLastCarrierEnvelopeEnds)
{
    VoiceRig rig;
    rig.setLevels (1.0f, 0.0f, 0.0f, 0.0f);
    rig.setEnvelope (0, 0.001f, 0.1f, 0.5f, 0.01f);
    rig.synth.noteOn (1, 69, 1.0f);
    rig.render (4800);
    rig.synth.noteOff (1, 69, 0.0f, true);

    // The reference release length comes from juce::ADSR, stepped through the same 4800 held
    // samples, released and counted until inactive. 0.01 s at 48 kHz is about 480 samples.
    auto env = rig.referenceEnvelope (0);
    for (int n = 0; n < 4800; ++n)
        env.getNextSample();
    env.noteOff();
    int releaseSamples = 0;
    while (env.isActive())
    {
        env.getNextSample();
        ++releaseSamples;
    }

    const int block = 64;
    int rendered = 0;
    // With about 480 release samples, seven 64-sample blocks (448 samples) keep the voice active.
    // The eighth block, spanning 448 to 511, holds the envelope's end and must free the voice.
    while (rendered + block < releaseSamples)
    {
        rig.render (block, block);
        rendered += block;
        EXPECT_TRUE (rig.voice().isVoiceActive()) << "after " << rendered << " released samples";
    }
    rig.render (block, block);
    EXPECT_FALSE (rig.voice().isVoiceActive());
}

TEST (Voice, StoppingWithoutTailOffSilencesAndFreesAtOnce)
{
    VoiceRig rig;
    rig.synth.noteOn (1, 69, 1.0f);
    rig.render (4800);
    rig.synth.noteOff (1, 69, 0.0f, false);

    // The voice is freed inside noteOff itself, before any further rendering.
    EXPECT_FALSE (rig.voice().isVoiceActive());
    EXPECT_EQ (rig.render (480).getMagnitude (0, 480), 0.0f);
}

TEST (Voice, InChainTheEndOfOperatorOnesReleaseCutsTheModulators)
{
    VoiceRig rig;
    // Chain with all four levels up: operator 1, the only carrier, releases in 0.05 s while
    // operators 2 to 4 take 2 s. After 0.1 s of release the voice must be free, so modulator
    // envelopes alone do not keep it active.
    rig.setLevels (1.0f, 1.0f, 1.0f, 1.0f);
    rig.setEnvelope (0, 0.001f, 0.1f, 0.5f, 0.05f);
    for (int o = 1; o < 4; ++o)
        rig.setEnvelope (o, 0.001f, 0.1f, 0.5f, 2.0f);
    rig.synth.noteOn (1, 69, 1.0f);
    rig.render (4800);
    rig.synth.noteOff (1, 69, 0.0f, true);
    rig.render (4800);

    EXPECT_FALSE (rig.voice().isVoiceActive());
}

TEST (Voice, AFreeVoiceLeavesTheBufferUntouched)
{
    VoiceRig rig;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 256);

    // The buffer is prefilled with 0.25, and a free voice must neither clear it nor add to it.
    rig.voice().renderNextBlock (buffer, 0, 256);
    EXPECT_EQ (buffer.findMinMax (0, 0, 256), juce::Range<float> (0.25f, 0.25f));
    EXPECT_EQ (buffer.findMinMax (1, 0, 256), juce::Range<float> (0.25f, 0.25f));
}

TEST (Voice, AFreeVoiceSoundsAgainWhenAnAlgorithmChangeMakesAReleasingModulatorACarrier)
{
    VoiceRig rig;
    // In the default Chain, operator 1 is the carrier and releases in 0.01 s, while operator 2
    // modulates it and releases in 2 s. After 2400 released samples (0.05 s), operator 1's
    // envelope has ended and the voice is free while operator 2 is still releasing.
    rig.setLevels (1.0f, 1.0f, 0.0f, 0.0f);
    rig.setEnvelope (0, 0.001f, 0.1f, 0.5f, 0.01f);
    rig.setEnvelope (1, 0.001f, 0.1f, 0.5f, 2.0f);
    rig.synth.noteOn (1, 69, 1.0f);
    rig.render (4800);
    rig.synth.noteOff (1, 69, 0.0f, true);
    rig.render (2400);
    ASSERT_FALSE (rig.voice().isVoiceActive());
    EXPECT_EQ (rig.render (480).getMagnitude (0, 480), 0.0f);

    rig.algo = 4.0f; // "Parallel": operator 2 becomes a carrier
    // Operator 2, still in its release, is now heard, so the voice sounds again in the first call
    // after the change.
    EXPECT_GT (rig.render (480).getMagnitude (0, 480), 0.1f);
}

TEST (Voice, StaysFiniteWhenThePhaseIncrementExceedsOneCycle)
{
    VoiceRig rig;
    // At 8 kHz, note 127 (about 12544 Hz) at ratio 16 is about 200700 Hz, some 25 cycles per
    // sample, with feedback and every level at 1.
    rig.synth.setCurrentPlaybackSampleRate (8000.0);
    rig.voice().prepare (8000.0);
    for (size_t o = 0; o < 4; ++o)
        rig.ratio[o] = 16.0f;
    rig.setLevels (1.0f, 1.0f, 1.0f, 1.0f);
    rig.feedback = 1.0f;
    rig.synth.noteOn (1, 127, 1.0f);

    const auto out = rig.render (800);
    for (int n = 0; n < out.getNumSamples(); ++n)
        ASSERT_TRUE (std::isfinite (out.getSample (0, n)));
    EXPECT_GT (out.getMagnitude (0, 800), 0.0f);
}

namespace
{
// The routing as the algorithms are documented: m→t means operator m modulates operator t.
struct DocumentedRouting
{
    const char* name;
    // Each pair (m, t) means operator m modulates operator t; every edge listed runs from a higher
    // number to a lower one.
    std::set<std::pair<int, int>> edges;
    // The operators whose output is heard.
    std::set<int> carriers;
};

// Listed in algorithm index order, 0 to 5, as rig.algo takes them.
const DocumentedRouting kDocumentedRoutings[] = {
    { "Chain", { { 2, 1 }, { 3, 2 }, { 4, 3 } }, { 1 } },
    { "Twin Stack", { { 2, 1 }, { 4, 3 } }, { 1, 3 } },
    { "3->Carrier", { { 2, 1 }, { 3, 1 }, { 4, 1 } }, { 1 } },
    { "Y-Stack", { { 2, 1 }, { 3, 1 }, { 4, 2 }, { 4, 3 } }, { 1 } },
    { "Parallel", { { 3, 1 }, { 4, 2 } }, { 1, 2 } },
    { "Additive", {}, { 1, 2, 3, 4 } },
};

// Plays A3 in the algorithm with the given levels; returns the voice's output and every
// operator's output (envelope × sine, before its level), sample by sample.
struct TappedRender
{
    juce::AudioBuffer<float> out;
    std::vector<float> operators; // four per sample
};

TappedRender renderTapped (int algorithm, const std::array<float, 4>& levels)
{
    // 2400 samples are 50 ms of A3 (note 57, 220 Hz).
    constexpr int numSamples = 2400;
    VoiceRig rig;
    rig.algo = (float) algorithm;
    rig.setLevels (levels[0], levels[1], levels[2], levels[3]);
    // Distinct, non-integer ratios keep the operators' sines apart, so one operator's influence on
    // another shows in the tapped samples.
    const float ratios[] = { 1.0f, 1.37f, 2.11f, 3.29f };
    for (size_t o = 0; o < 4; ++o)
        rig.ratio[o] = ratios[o];

    TappedRender result;
    result.operators.resize (4 * numSamples);
    // The tap is set before the note and receives four floats per rendered sample, so the vector
    // is sized for all 2400 samples first.
    rig.voice().tapOperatorOutputs (result.operators.data(), numSamples);
    rig.synth.noteOn (1, 57, 1.0f);
    result.out = rig.render (numSamples);
    return result;
}

std::vector<float> operatorOutput (const TappedRender& render, int op)
{
    std::vector<float> samples;
    // op counts from 1; starting at op − 1 and stepping by 4 picks that operator out of each
    // sample.
    for (size_t n = (size_t) op - 1; n < render.operators.size(); n += 4)
        samples.push_back (render.operators[n]);
    return samples;
}
} // namespace

TEST (VoiceRouting, AModulatorChangesItsTargetIfAndOnlyIfTheAlgorithmConnectsThem)
{
    // Only the modulator has a level, so nothing else can carry its influence to the target.
    for (int a = 0; a < 6; ++a)
        for (int m = 2; m <= 4; ++m)
        {
            std::array<float, 4> levels {};
            levels[(size_t) m - 1] = 0.5f;
            // The same algorithm with every level at zero is the baseline.
            const auto with = renderTapped (a, levels), without = renderTapped (a, {});

            // Only lower-numbered operators are checked, since every documented edge runs to a
            // lower number.
            for (int t = 1; t < m; ++t)
            {
                const bool connected = kDocumentedRoutings[a].edges.count ({ m, t }) > 0;
                EXPECT_EQ (operatorOutput (with, t) != operatorOutput (without, t), connected)
                    << kDocumentedRoutings[a].name << ": " << m << "->" << t;
            }
            // Taps are taken before the level, so m's own output must be identical in both
            // renders.
            EXPECT_EQ (operatorOutput (with, m), operatorOutput (without, m))
                << "a level does not change its own operator";
        }
}

TEST (VoiceRouting, OnlyCarriersAreHeard)
{
    for (int a = 0; a < 6; ++a)
        for (int k = 1; k <= 4; ++k)
        {
            std::array<float, 4> levels {};
            levels[(size_t) k - 1] = 0.5f;
            const auto render = renderTapped (a, levels);
            const bool carrier = kDocumentedRoutings[a].carriers.count (k) > 0;

            // A lone operator at level 0.5 still taps above 0.4, as the tap comes before its
            // level.
            EXPECT_GT (juce::FloatVectorOperations::findMaximum (operatorOutput (render, k).data(), 2400), 0.4f);
            // The output is heard exactly when k is a carrier; every other operator has level
            // zero, so a lone modulator leaves the output at exactly zero.
            if (carrier)
                EXPECT_GT (render.out.getMagnitude (0, 2400), 0.1f) << kDocumentedRoutings[a].name << ": op " << k;
            else
                EXPECT_EQ (render.out.getMagnitude (0, 2400), 0.0f) << kDocumentedRoutings[a].name << ": op " << k;
        }
}
