/*
 * Tests the processor's saved state: round trips, the exact tree format, how the root's program
 * and oversample properties and each PARAM child are read, and how damaged, foreign or hostile
 * blobs are handled. The helpers save and restore through getStateInformation and
 * setStateInformation, while savedTree, childFor and serialise let a test parse a real state, edit
 * it as a ValueTree and feed the edited bytes back in. rawValues snapshots every plain parameter
 * value so whole states can be compared. HeldBackValues stands in for a host wrapper's listener,
 * and randomValue, randomText and randomCandidate build seeded fuzz input.
 */
#include "support/AllocationCounter.h"
#include "support/RenderHarness.h"

#include "SavedState.h"

#include <gtest/gtest.h>

namespace
{
// The block starts empty, so the result is exactly what getStateInformation wrote.
juce::MemoryBlock save (QuorProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (QuorProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock serialise (const juce::ValueTree& tree)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream stream (blob, false);
    tree.writeToStream (stream);
    return blob;
}

// Plain (unnormalised) values in getParameters order, read through each parameter's id, so two
// vectors compare parameter by parameter and an index names one position in that order.
std::vector<float> rawValues (QuorProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (
            processor.apvts
                .getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID())
                ->load());
    return values;
}

// Each normalised value is drawn from [0, 1) and set through setValueNotifyingHost, so registered
// listeners see the changes as they would see host automation.
void randomise (QuorProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

// Two invariants per parameter: the raw value lies inside its NormalisableRange, and the
// normalised value inside [0, 1]. An ASSERT here returns only from this helper at the first
// failure, and the calling test carries on.
void expectEveryParameterInRange (QuorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float value = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        ASSERT_TRUE (value >= range.start && value <= range.end) << ranged->getParameterID() << " = " << value;
        ASSERT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
    }
}

// A tree restored from processor's own state, edited by the caller.
juce::ValueTree savedTree (QuorProcessor& processor)
{
    const auto blob = save (processor);
    // readFromData parses the framework's binary form, and the result is a separate tree, so edits
    // to it never touch the processor.
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

juce::ValueTree childFor (juce::ValueTree& tree, const char* id)
{
    // The PARAM child whose id property equals id, or an invalid tree when none matches.
    return tree.getChildWithProperty ("id", id);
}
} // namespace

TEST (SavedState, RestoresEveryParameterAndTheProgramWithoutApplyingIt)
{
    QuorProcessor source;
    // Program 3 is selected and then four values are overwritten, so the state differs from
    // program 3's own values; target starts on program 5 and must end with source's values and
    // program 3.
    source.setCurrentProgram (3);
    test::setPlain (source, "op2_ratio", 3.7f);
    test::setPlain (source, "volume", -7.3f);
    test::setPlain (source, "algo", 5.0f);
    test::setPlain (source, "glide", 0.25f);

    QuorProcessor target;
    target.setCurrentProgram (5);
    restore (target, save (source));

    EXPECT_EQ (rawValues (target), rawValues (source)) << "the restored values, not program 3's";
    EXPECT_EQ (target.getCurrentProgram(), 3);
    EXPECT_EQ (source.getCurrentProgram(), 3);
}

TEST (SavedState, IsTheParameterTreeInTheFrameworksBinaryFormatWithTheProgramOnItsRoot)
{
    QuorProcessor processor;
    processor.setCurrentProgram (2);
    const auto blob = save (processor);

    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    ASSERT_TRUE (tree.hasType ("PARAMETERS"));
    // Exactly two root properties, with oversample at its default of 1 on a fresh processor.
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_TRUE (tree.getProperty ("program").isInt());
    EXPECT_EQ ((int) tree.getProperty ("program"), 2);
    EXPECT_TRUE (tree.getProperty ("oversample").isInt());
    EXPECT_EQ ((int) tree.getProperty ("oversample"), 1);
    ASSERT_EQ (tree.getNumChildren(), 29);

    std::set<juce::String> ids;
    for (const auto& child : tree)
    {
        EXPECT_TRUE (child.hasType ("PARAM"));
        ASSERT_EQ (child.getNumProperties(), 2);
        EXPECT_TRUE (child.getProperty ("id").isString());
        EXPECT_TRUE (child.getProperty ("value").isDouble());
        const auto id = child.getProperty ("id").toString();
        ids.insert (id);
        // The double in the tree, narrowed to float, must equal the raw value exactly.
        EXPECT_EQ ((float) child.getProperty ("value"), test::raw (processor, id.toRawUTF8())) << id;
    }
    EXPECT_EQ (ids.size(), 29u);
    // The parsed tree re-serialised gives the saved bytes, so the blob is the bare tree.
    EXPECT_EQ (serialise (tree), blob) << "no header, version or checksum around the tree";
}

// Only an integer from 0 to 5 is taken as the program; "one too many" is 6, and "huge" is 2^40,
// which does not fit an int. In each of these cases target stays on program 4.
TEST (SavedState, AProgramThatIsNotAWholeValidIndexIsIgnored)
{
    // Older states have no "program"; a damaged or foreign one is never trusted.
    const std::pair<const char*, juce::var> cases[] = {
        { "absent", juce::var() }, { "negative", -1 },
        { "one too many", 6 },     { "huge", (juce::int64) 1 << 40 },
        { "a double", 2.0 },       { "a string", "2" },
        { "a bool", true },        { "an array", juce::Array<juce::var> { 2 } },
    };

    for (const auto& [what, value] : cases)
    {
        QuorProcessor source;
        source.setCurrentProgram (1);
        test::setPlain (source, "op2_level", 0.3f);
        auto tree = savedTree (source);
        // Removing first covers the "absent" case; every other case then sets its own value.
        tree.removeProperty ("program", nullptr);
        if (! value.isVoid())
            tree.setProperty ("program", value, nullptr);

        QuorProcessor target;
        target.setCurrentProgram (4);
        restore (target, serialise (tree));
        EXPECT_EQ (target.getCurrentProgram(), 4) << what;
        EXPECT_EQ (rawValues (target), rawValues (source)) << what << ": the values are restored all the same";
    }

    QuorProcessor source;
    auto tree = savedTree (source);
    // The same check with an int64 holding 5, which is accepted as the program.
    tree.setProperty ("program", (juce::int64) 5, nullptr);
    QuorProcessor target;
    restore (target, serialise (tree));
    EXPECT_EQ (target.getCurrentProgram(), 5) << "a 64-bit integer is a whole number too";
}

TEST (SavedState, RemembersTheOversamplingAndTakesOneForAnythingElse)
{
    for (const int factor : { 2, 4, 8, 1 })
    {
        QuorProcessor source;
        source.setOversampling (factor);
        QuorProcessor target;
        // Target starts on a different factor (4 when 1 is tested, otherwise 1), so a restore that
        // changed nothing could not pass.
        target.setOversampling (factor == 1 ? 4 : 1);
        restore (target, save (source));
        EXPECT_EQ (target.getOversampling(), factor);
    }

    // States from before the setting existed play as they always did; a damaged one is not trusted.
    const std::pair<const char*, juce::var> cases[] = {
        { "absent", juce::var() }, { "not a factor", 3 }, { "too large", 16 }, { "negative", -4 },
        { "a string", "4" },       { "a double", 4.0 },   { "a bool", true },
    };
    for (const auto& [what, value] : cases)
    {
        QuorProcessor source;
        source.setOversampling (4);
        auto tree = savedTree (source);
        tree.removeProperty ("oversample", nullptr);
        if (! value.isVoid())
            tree.setProperty ("oversample", value, nullptr);

        QuorProcessor target;
        target.setOversampling (8);
        restore (target, serialise (tree));
        // Target starts at 8, so the expected 1 shows a bad or missing value falls back to 1
        // rather than keeping the current factor.
        EXPECT_EQ (target.getOversampling(), 1) << what;
    }
}

TEST (SavedState, AHostThatSelectsTheSavedProgramAgainKeepsTheUsersChange)
{
    // The reopening sequence a VST3 host was seen to follow: select the remembered program on
    // the fresh instance, restore the state, then select the program again. The wrapper applies
    // a program only when it differs from the current one.
    QuorProcessor saved;
    saved.setCurrentProgram (1);
    test::setPlain (saved, "op2_level", 0.3f);
    const auto blob = save (saved);

    QuorProcessor reopened;
    reopened.setCurrentProgram (1);
    restore (reopened, blob);
    // The wrapper's rule: the second select is skipped because restore left the program at 1, so
    // op2_level's 0.3 is not overwritten by program 1's value.
    if (reopened.getCurrentProgram() != 1)
        reopened.setCurrentProgram (1);

    EXPECT_EQ (test::raw (reopened, "op2_level"), 0.3f);
    EXPECT_EQ (save (reopened), blob);
}

namespace
{
// What a plug-in wrapper keeps of the processor's notifications: the last value per parameter,
// waiting to be sent to the host. Like the wrappers, it drops what is said during a restore.
struct HeldBackValues final : juce::AudioProcessorListener
{
    // One slot per parameter index, 29 as in the format test; a later notification for the same
    // index overwrites the earlier one, keeping only the latest value. at() throws for an index of
    // 29 or more.
    std::array<std::optional<float>, 29> pending {};
    // While true, notifications are counted but not stored, like wrappers that ignore changes
    // reported during setStateInformation.
    bool restoring = false;
    // Counts every call, stored or not, so a test can reset it and count the calls made in one
    // block.
    int notifications = 0;

    size_t numPending() const
    {
        return (size_t) std::count_if (pending.begin(), pending.end(), [] (auto v) { return v.has_value(); });
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++notifications;
        if (! restoring)
            pending.at ((size_t) index) = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (SavedState, TheBlockAfterARestoreTellsTheHostEveryRestoredValueOnce)
{
    QuorProcessor saved;
    saved.setCurrentProgram (1);
    test::setPlain (saved, "op2_level", 0.3f);
    const auto blob = save (saved);

    // A fresh instance: the host selects the program first (26 values held back), then restores.
    QuorProcessor reopened;
    HeldBackValues host;
    reopened.addListener (&host);
    reopened.setCurrentProgram (1);
    // Selecting program 1 on the fresh instance leaves 26 values held back before the restore.
    ASSERT_EQ (host.numPending(), 26u);
    // The flag brackets only the restore, so the values the processor reports afterwards are
    // stored again.
    host.restoring = true;
    restore (reopened, blob);
    host.restoring = false;

    reopened.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    host.notifications = 0;
    {
        // The announcement happens inside processBlock, and this scope demands it performs no heap
        // allocation there.
        const test::ScopedAllocationCount allocations;
        reopened.processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0);
    }
    // All 29 parameters are reported in the first block, and each pending value below must equal
    // the current normalised value.
    EXPECT_EQ (host.notifications, 29);
    ASSERT_EQ (host.numPending(), 29u);
    for (auto* parameter : reopened.getParameters())
        EXPECT_EQ (host.pending.at ((size_t) parameter->getParameterIndex()), parameter->getValue())
            << parameter->getName (32);
    EXPECT_EQ (test::raw (reopened, "op2_level"), 0.3f);
    EXPECT_EQ (save (reopened), blob) << "announcing changes no value";

    reopened.processBlock (buffer, midi);
    // A second block adds nothing: the announcement is made once per restore.
    EXPECT_EQ (host.notifications, 29) << "once per restore";

    // A restore with no program on its way to the host tells it nothing (it restored the values
    // itself), and neither does one after a block has carried a program's values out.
    const auto notificationsInTheBlockAfter = [&] (const juce::MemoryBlock& state)
    {
        restore (reopened, state);
        host.notifications = 0;
        reopened.processBlock (buffer, midi);
        return host.notifications;
    };
    EXPECT_EQ (notificationsInTheBlockAfter (blob), 0);
    reopened.setCurrentProgram (2);
    reopened.processBlock (buffer, midi);
    // Program 2 is selected and a block carries its values out first; the following restore must
    // then announce nothing either.
    EXPECT_EQ (notificationsInTheBlockAfter (blob), 0);
    reopened.removeListener (&host);
}

// Seed 99: rounds 0 to 5 select each program, round 6 keeps the defaults, and rounds 7 to 29
// randomise every value. Each state must save to the same bytes after a restore into a fresh
// instance and after a restore onto itself.
TEST (SavedState, SavingRestoringAndSavingAgainGivesTheSameBytes)
{
    juce::Random random (99);

    for (int round = 0; round < 30; ++round)
    {
        QuorProcessor source;
        if (round < 6)
            source.setCurrentProgram (round);
        else if (round > 6)
            randomise (source, random);

        const auto first = save (source);

        QuorProcessor fresh;
        restore (fresh, first);
        EXPECT_EQ (save (fresh), first) << "round " << round;

        restore (source, first);
        EXPECT_EQ (save (source), first) << "round " << round;
    }
}

TEST (SavedState, AParameterWithoutAChildKeepsItsCurrentValue)
{
    QuorProcessor source;
    source.setCurrentProgram (1);
    auto tree = savedTree (source);
    // With glide's child removed, target's own 0.6 must survive while every other value comes from
    // source.
    tree.removeChild (childFor (tree, "glide"), nullptr);

    QuorProcessor target;
    test::setPlain (target, "glide", 0.6f);
    const float glide = test::raw (target, "glide");
    restore (target, serialise (tree));

    EXPECT_EQ (test::raw (target, "glide"), glide);
    EXPECT_EQ (test::raw (target, "op2_ratio"), test::raw (source, "op2_ratio"));
    EXPECT_EQ ((float) savedTree (target).getChildWithProperty ("id", "glide").getProperty ("value"), glide)
        << "the kept value is part of the next saved state";
}

TEST (SavedState, AChildWithoutAValueResetsItsParameterToTheDefault)
{
    QuorProcessor source;
    auto tree = savedTree (source);
    childFor (tree, "glide").removeProperty ("value", nullptr);

    QuorProcessor target;
    test::setPlain (target, "glide", 0.6f);
    restore (target, serialise (tree));

    // A child that names glide but has no value sets glide back to its default, which is 0 here.
    EXPECT_EQ (test::raw (target, "glide"), 0.0f);
}

TEST (SavedState, ARestoredVolumeSurvivesAProgramChange)
{
    QuorProcessor source;
    test::setPlain (source, "volume", -20.0f);

    QuorProcessor target;
    restore (target, save (source));
    // Selecting program 4 after the restore must not overwrite the restored volume of -20.
    target.setCurrentProgram (4);

    EXPECT_FLOAT_EQ (test::raw (target, "volume"), -20.0f);
}

TEST (SavedState, SavingReplacesWhatTheBlockHeld)
{
    QuorProcessor processor;
    const auto expected = save (processor);

    // 5000 bytes of 0xab: getStateInformation must replace the block's contents and size, not
    // append to them or write over them in place.
    juce::MemoryBlock block (5000, true);
    block.fillWith (0xab);
    processor.getStateInformation (block);

    EXPECT_EQ (block, expected);
}

TEST (SavedState, ARenderIsBitIdenticalAfterASaveAndRestore)
{
    // A note at 0, a second at 200 with velocity 0.6, a pitch wheel move at 4000, and the note
    // offs at 12000 and 15000, all inside the 24000 samples rendered.
    const std::vector<ScheduledEvent> events { test::noteOn (0, 45),
                                               test::noteOn (200, 57, 0.6f),
                                               test::pitchWheel (4000, 10000),
                                               test::noteOff (12000, 45),
                                               test::noteOff (15000, 57) };

    auto original = test::makeProcessor ({ { "feedback", 0.7 }, { "glide", 0.1 } });
    original->setCurrentProgram (2);
    test::setPlain (*original, "op3_level", 0.4f);
    const auto blob = save (*original);
    const auto before = test::render (*original, events, 24000);

    // The restored processor gets no makeProcessor options, so the options given to the original
    // must also reach it through the blob for the render to match bit for bit.
    auto restored = test::makeProcessor();
    restore (*restored, blob);
    EXPECT_TRUE (test::identical (test::render (*restored, events, 24000), before));
}

// Neither the root's type nor a child's type is checked: the "Whatever" child still sets drive.
TEST (SavedState, ATreeOfAnotherTypeIsAcceptedAndMissingParametersKeepTheirValues)
{
    juce::ValueTree tree ("SomethingElse");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "op1_ratio" }, { "value", 2.5 } }), nullptr);
    tree.appendChild (juce::ValueTree ("Whatever", { { "id", "drive" }, { "value", 0.9 } }), nullptr);

    QuorProcessor target;
    const auto before = rawValues (target);
    restore (target, serialise (tree));

    EXPECT_FLOAT_EQ (test::raw (target, "op1_ratio"), 2.5f);
    EXPECT_FLOAT_EQ (test::raw (target, "drive"), 0.9f);
    auto after = rawValues (target);
    // Positions 0 and 27 are taken as op1_ratio and drive in getParameters order; every other
    // value must be untouched.
    after[0] = before[0];
    after[27] = before[27];
    EXPECT_EQ (after, before);
}

// Traced: 99 clamps op1_level to its end, 1.0; -infinity clamps volume to -60; algo 17 clamps to
// 5; a NaN double and the text "nan" both leave the current value.
TEST (SavedState, ValuesOutsideTheRangeAreClampedAndNaNKeepsTheCurrentValue)
{
    QuorProcessor source;
    auto tree = savedTree (source);
    childFor (tree, "op1_level").setProperty ("value", 99.0, nullptr);
    childFor (tree, "volume").setProperty ("value", -std::numeric_limits<double>::infinity(), nullptr);
    childFor (tree, "op1_ratio").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    childFor (tree, "drive").setProperty ("value", "nan", nullptr);
    childFor (tree, "algo").setProperty ("value", 17, nullptr);

    QuorProcessor target;
    test::setPlain (target, "op1_ratio", 5.0f);
    test::setPlain (target, "drive", 0.5f);
    restore (target, serialise (tree));

    EXPECT_EQ (test::raw (target, "op1_level"), 1.0f);
    EXPECT_EQ (test::raw (target, "volume"), -60.0f);
    EXPECT_FLOAT_EQ (test::raw (target, "op1_ratio"), 5.0f);
    EXPECT_FLOAT_EQ (test::raw (target, "drive"), 0.5f);
    EXPECT_EQ (test::raw (target, "algo"), 5.0f);
    expectEveryParameterInRange (target);
}

TEST (SavedState, PropertiesOfAnotherTypeAreIgnoredBeforeAnythingReadsThem)
{
    // An id that is not a string names no parameter (turning a NaN into text would be undefined:
    // a 37-byte blob of one such child once did); a value that is not a number keeps the current
    // value; a number beyond a float's range is clamped like any other out-of-range number.
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    juce::MemoryBlock binary ("\x01\x02\x03", 3);
    const juce::var badIds[] = {
        nan, inf, -inf, 7, juce::int64 (1) << 40, 0.5, true, juce::var (juce::Array<juce::var> { "op1_level" }), binary
    };

    {
        // A tree with a PARAMETERS root and one child whose only property is a NaN id, 37 bytes
        // serialised; restoring it must change no value.
        juce::ValueTree lonely ("PARAMETERS");
        lonely.appendChild (juce::ValueTree ("PARAM", { { "id", nan } }), nullptr);
        EXPECT_EQ (serialise (lonely).getSize(), 37u) << "the reproducer's size";
        QuorProcessor target;
        const auto before = rawValues (target);
        restore (target, serialise (lonely));
        EXPECT_EQ (rawValues (target), before);
    }

    for (const auto& id : badIds)
    {
        QuorProcessor source;
        auto tree = savedTree (source);
        // Each id that is not a string is appended as an extra child with value 0.25; no value may
        // change, and the re-saved tree must hold only string ids.
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", 0.25 } }), nullptr);

        QuorProcessor target;
        const auto before = rawValues (target);
        restore (target, serialise (tree));
        EXPECT_EQ (rawValues (target), before) << id.toString();
        const auto resaved = savedTree (target);
        for (const auto& child : resaved)
            EXPECT_TRUE (! child.hasProperty ("id") || child.getProperty ("id").isString()) << "not saved again";
    }

    // A marker in the table below that means "expect the value target held before"; it is compared
    // with ==.
    constexpr float kept = -1.0f; // the value the target held before
    const std::pair<juce::var, float> values[] = {
        { "0.25", kept }, // text: not a number, ignored
        { true, kept },   // a flag
        { binary, kept }, // bytes
        { juce::var (juce::Array<juce::var> { 0.25 }), kept },
        { 1.0e300, 1.0f }, // beyond a float: clamped to the range's end
        { -1.0e300, 0.0f },
        { juce::int64 (1) << 62, 1.0f },
        { 0.25, 0.25f }, // and a number as it should be
    };
    // Traced: 1e300 and 2^62 clamp to op1_level's end of 1.0, and -1e300 to 0.0; the text "0.25"
    // is not parsed as a number.
    for (const auto& [value, expected] : values)
    {
        QuorProcessor source;
        auto tree = savedTree (source);
        childFor (tree, "op1_level").setProperty ("value", value, nullptr);

        QuorProcessor target;
        const float before = test::raw (target, "op1_level");
        restore (target, serialise (tree));
        EXPECT_EQ (test::raw (target, "op1_level"), expected == kept ? before : expected) << value.toString();
        expectEveryParameterInRange (target);
    }
}

TEST (SavedState, EmptyAndUnreadableBlobsChangeNothing)
{
    QuorProcessor processor;
    processor.setCurrentProgram (4);
    const auto before = save (processor);

    // A null pointer, a valid pointer with sizes 0 and -5, four zero bytes, and plain text.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (before.getData(), 0);
    processor.setStateInformation (before.getData(), -5);
    processor.setStateInformation ("\0\0\0\0", 4);
    processor.setStateInformation ("garbage that is not a tree", 26);

    // Every truncation of a real state is incomplete, and must be refused whole.
    for (size_t length = 1; length < before.getSize(); ++length)
        processor.setStateInformation (before.getData(), (int) length);

    // After every refused call, both the saved bytes and program 4 are as they were.
    EXPECT_EQ (save (processor), before);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
}

// Seed 2024 with 2000 rounds: even rounds write one to four random bytes into a valid state, and
// odd rounds use 1 to 300 random bytes. Only the range invariants are checked; a blob may be
// accepted or refused.
TEST (SavedState, RandomAndCorruptedBlobsNeverBreakTheProcessor)
{
    QuorProcessor processor;
    const auto valid = save (processor);
    juce::Random random (2024);

    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock blob;
        if (round % 2 == 0)
        {
            blob = valid; // a real state with a few bytes changed
            // The loop runs flips times, 1 + nextInt (4) being 1 to 4; a random byte may equal the
            // one it replaces.
            for (int flips = 1 + random.nextInt (4); --flips >= 0;)
                static_cast<char*> (blob.getData())[random.nextInt ((int) blob.getSize())] =
                    (char) random.nextInt (256);
        }
        else
        {
            blob.setSize ((size_t) random.nextInt (300) + 1);
            for (size_t i = 0; i < blob.getSize(); ++i)
                static_cast<char*> (blob.getData())[i] = (char) random.nextInt (256);
        }

        restore (processor, blob);
        expectEveryParameterInRange (processor);
    }
}

// Each blob announces far more data or depth than its bytes hold. The check is only that the state
// saved afterwards equals the one before.
TEST (SavedState, BlobsThatAskForHugeAllocationsOrDeepNestingAreRefusedAtOnce)
{
    QuorProcessor processor;
    processor.setCurrentProgram (2);
    const auto before = save (processor);

    std::vector<juce::MemoryBlock> hostile;
    {
        juce::MemoryOutputStream s; // two billion children announced, none present
        s.writeString ("PARAMETERS");
        s.writeCompressedInt (0);
        s.writeCompressedInt (std::numeric_limits<int>::max());
        hostile.push_back (s.getMemoryBlock());
    }
    {
        juce::MemoryOutputStream s; // two billion properties announced
        s.writeString ("PARAMETERS");
        s.writeCompressedInt (std::numeric_limits<int>::max());
        hostile.push_back (s.getMemoryBlock());
    }
    {
        juce::MemoryOutputStream s; // a 2 GB binary property in a few bytes
        s.writeString ("PARAMETERS");
        s.writeCompressedInt (1);
        s.writeString ("value");
        s.writeCompressedInt (std::numeric_limits<int>::max());
        s.writeByte (8);
        hostile.push_back (s.getMemoryBlock());
    }
    {
        juce::MemoryOutputStream s; // an array of two billion elements
        s.writeString ("PARAMETERS");
        s.writeCompressedInt (1);
        s.writeString ("value");
        s.writeCompressedInt (5);
        s.writeByte (7);
        s.writeCompressedInt (std::numeric_limits<int>::max());
        hostile.push_back (s.getMemoryBlock());
    }
    {
        // Each level is a type "A" with zero properties and one child; the last level has zero
        // children.
        juce::MemoryOutputStream s; // nested 200,000 levels deep
        for (int level = 0; level < 200000; ++level)
        {
            s.writeString ("A");
            s.writeCompressedInt (0);
            s.writeCompressedInt (1);
        }
        s.writeString ("A");
        s.writeCompressedInt (0);
        s.writeCompressedInt (0);
        hostile.push_back (s.getMemoryBlock());
    }

    for (const auto& blob : hostile)
        restore (processor, blob);

    EXPECT_EQ (save (processor), before);
}

namespace
{
// From 1 to 6 characters. Each picks one of the five ranges with equal chance, whatever the
// range's size; the first range starts at 0x21, so it has no space or control characters.
juce::String randomText (juce::Random& random)
{
    // Any code point a string may hold: ASCII, two-, three- and four-byte forms (no surrogates).
    juce::String text;
    for (int length = 1 + random.nextInt (6); --length >= 0;)
    {
        const juce::juce_wchar ranges[][2] = {
            { 0x21, 0x7e }, { 0x80, 0x7ff }, { 0x800, 0xd7ff }, { 0xe000, 0xffff }, { 0x10000, 0x10ffff }
        };
        const auto& range = ranges[random.nextInt (5)];
        text +=
            juce::String::charToString (range[0] + (juce::juce_wchar) random.nextInt ((int) (range[1] - range[0] + 1)));
    }
    return text;
}

juce::var randomValue (juce::Random& random, int depth = 0)
{
    // At depth 0 or 1 nextInt (8) can reach 7, the array branch; at depth 2 nextInt (7) never
    // does. Arrays therefore nest at most two levels, and each holds 0 to 3 elements.
    switch (random.nextInt (depth < 2 ? 8 : 7))
    {
        case 0:
            return random.nextInt();
        case 1:
            return (juce::int64) random.nextInt64();
        case 2:
            // Doubles in [-500000, 500000).
            return random.nextDouble() * 1.0e6 - 5.0e5;
        case 3:
            return random.nextBool();
        case 4:
            return randomText (random);
        case 5:
            return juce::var();
        case 6:
        {
            // Binary values of 0 to 11 bytes.
            juce::MemoryBlock block ((size_t) random.nextInt (12));
            random.fillBitsRandomly (block.getData(), block.getSize());
            return block;
        }
        default:
        {
            juce::Array<juce::var> array;
            for (int n = random.nextInt (4); --n >= 0;)
                array.add (randomValue (random, depth + 1));
            return array;
        }
    }
}

// A state as another program or a damaged file might hold it: our tree with types, names,
// properties and children changed and added, sometimes with a stretch of its bytes replaced.
juce::MemoryBlock randomCandidate (juce::Random& random)
{
    // The tree starts from a valid state, with a random program half the time and then random
    // values.
    QuorProcessor processor;
    if (random.nextBool())
        processor.setCurrentProgram (random.nextInt (6));
    randomise (processor, random);
    auto tree = savedTree (processor);

    // 0 to 5 edits, each one of six kinds.
    for (int edits = random.nextInt (6); --edits >= 0;)
    {
        switch (random.nextInt (6))
        {
            case 0:
            {
                // The root gets a random type while keeping its properties and children.
                juce::ValueTree renamed (randomText (random));
                renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
                tree = renamed;
                break;
            }
            case 1:
                tree.setProperty (randomText (random), randomValue (random), nullptr);
                break;
            case 2:
            {
                juce::ValueTree child (randomText (random));
                child.setProperty (randomText (random), randomValue (random), nullptr);
                tree.appendChild (child, nullptr);
                break;
            }
            case 3:
                // A random child's value is replaced by a value of any type.
                tree.getChild (random.nextInt (tree.getNumChildren()))
                    .setProperty ("value", randomValue (random), nullptr);
                break;
            case 4:
                tree.removeChild (random.nextInt (tree.getNumChildren()), nullptr);
                break;
            default:
                tree.setProperty ("program", randomValue (random), nullptr);
                break;
        }
    }

    auto blob = serialise (tree);
    // In one candidate of three, a three-byte pattern is written at a random offset. A zero in a
    // pattern ends it early, and writes stop at the blob's end.
    if (random.nextInt (3) == 0) // a few bytes in a name or value replaced, in place
    {
        const auto at = (size_t) random.nextInt ((int) blob.getSize());
        const juce::uint8 patterns[][3] = { { 0xc0, 0xb2, 0 }, { 0xe0, 0x80, 0xb2 }, { 0xed, 0xa0, 0x80 },
                                            { 0xc3, 0xa9, 0 }, { 0xf4, 0x90, 0x80 }, { 0x41, 0x42, 0x43 } };
        const auto& pattern = patterns[random.nextInt (6)];
        for (size_t k = 0; k < 3 && at + k < blob.getSize() && pattern[k] != 0; ++k)
            static_cast<juce::uint8*> (blob.getData())[at + k] = pattern[k];
    }
    return blob;
}
} // namespace

TEST (SavedState, AStateWithAnOverlongNameIsRefusedRatherThanSavedBroken)
{
    // "PAR" and an overlong "2" as the last child's type: the framework would read it, save it
    // shorter than it read it, and refuse its own save at the next reload.
    QuorProcessor source;
    source.setCurrentProgram (0);
    auto blob = save (source);
    auto* bytes = static_cast<juce::uint8*> (blob.getData());
    const std::string text (static_cast<const char*> (blob.getData()), blob.getSize());
    // The last "PARAM" type name with its terminator is the last child's type; five bytes are
    // overwritten, so the terminator stays in place.
    const auto at = text.rfind (std::string ("PARAM\0", 6));
    ASSERT_NE (at, std::string::npos);
    const juce::uint8 overlong[] = { 'P', 'A', 'R', 0xc0, 0xb2 };
    std::memcpy (bytes + at, overlong, sizeof (overlong));

    QuorProcessor target;
    test::setPlain (target, "op2_level", 0.123f);
    const auto before = save (target);
    restore (target, blob);
    // Target's saved bytes must equal what they were before the restore, so the blob is refused
    // whole rather than partly applied.
    EXPECT_EQ (save (target), before) << "refused: nothing changed";
}

// 1500 seeded candidates; only those isWellFormedTree accepts are checked. The state saved after
// restoring one must itself be well-formed, and restoring that into a second instance must give
// the same values, program and bytes.
TEST (SavedState, WhateverARestoreAcceptsASaveAndRestoreReproduce)
{
    juce::Random random (2024);
    int accepted = 0;
    for (int round = 0; round < 1500; ++round)
    {
        const auto candidate = randomCandidate (random);
        if (! SavedState::isWellFormedTree (candidate.getData(), candidate.getSize()))
            continue; // refused blobs change nothing; other tests hold that
        ++accepted;

        QuorProcessor first;
        restore (first, candidate);
        const auto saved = save (first);
        ASSERT_TRUE (SavedState::isWellFormedTree (saved.getData(), saved.getSize())) << "round " << round;

        QuorProcessor second;
        restore (second, saved);
        EXPECT_EQ (rawValues (second), rawValues (first)) << "round " << round;
        EXPECT_EQ (second.getCurrentProgram(), first.getCurrentProgram()) << "round " << round;
        EXPECT_EQ (save (second), saved) << "round " << round;
    }
    // More than 750 of 1500 must be accepted, so over half the rounds reach the checks.
    EXPECT_GT (accepted, 750) << "most candidates are well-formed";
}
