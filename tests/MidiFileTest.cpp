// quor-render's MIDI reader on files JUCE 7's reader gets wrong by itself: escape (F7) events
// and sysex packets without their closing F7 are left out, everything else keeps its time and
// JUCE's order; a file that cannot be read whole is an error.

#include "support/CommandLine.h"

#include "MidiInput.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<juce::uint8>;

// A Standard MIDI File of the given type, 96 ticks per beat (120 bpm: a tick is 1/192 s).
Bytes smf (int type, const std::vector<Bytes>& tracks)
{
    // Format and track count fill only the low byte of their big-endian 16-bit fields; the
    // division is 0x0060, that is 96.
    Bytes file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (juce::uint8) type, 0, (juce::uint8) tracks.size(), 0, 96 };
    for (const auto& track : tracks)
    {
        // The track length goes after "MTrk" as four big-endian bytes: a 12-byte track gives 00 00
        // 00 0C.
        const auto size = (juce::uint32) track.size();
        file.insert (file.end(),
                     { 'M',
                       'T',
                       'r',
                       'k',
                       (juce::uint8) (size >> 24),
                       (juce::uint8) (size >> 16),
                       (juce::uint8) (size >> 8),
                       (juce::uint8) size });
        file.insert (file.end(), track.begin(), track.end());
    }
    return file;
}

// Concatenates the runs in order, so a track can be written as delta and event pieces plus shared
// pieces such as noteOn and kEnd.
Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// A zero delta followed by the end-of-track meta event, which every well-formed track here ends
// with.
const Bytes kEnd { 0x00, 0xff, 0x2f, 0x00 };

class MidiFileReading : public test::ToolTest
{
protected:
    // Files go into the fixture's dir and replace any earlier file of the same name, so each call
    // to read or failure reuses "file.mid".
    juce::File write (const Bytes& bytes, const char* name = "file.mid")
    {
        const auto file = dir.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // Every event as "seconds: bytes", in order.
    juce::StringArray read (const Bytes& bytes)
    {
        juce::MidiMessageSequence events;
        juce::String error;
        // A failed load is reported together with its error text, but the test still goes on with
        // whatever events holds.
        EXPECT_TRUE (loadMidiFile (write (bytes), events, error)) << error;
        juce::StringArray lines;
        // Times are printed to six decimals and bytes as hex, so two lists are equal only when
        // every event has the same time, the same bytes and the same position.
        for (const auto* holder : events)
            lines.add (juce::String (holder->message.getTimeStamp(), 6) + ": "
                       + juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize()));
        return lines;
    }

    juce::String failure (const Bytes& bytes)
    {
        juce::MidiMessageSequence events;
        juce::String error;
        // Only the error text comes back; each caller checks its wording.
        EXPECT_FALSE (loadMidiFile (write (bytes), events, error));
        return error;
    }
};
} // namespace

TEST_F (MidiFileReading, EscapeAndUnclosedSysexEventsAreLeftOutAndEverythingElseKeepsItsTime)
{
    const Bytes noteOn { 0x90, 0x45, 0x64 }, noteOff { 0x80, 0x45, 0x40 };
    // Each case pairs a file holding an escape or an unclosed sysex with the file a correct reader
    // should treat as identical: the same events, with the dropped event's delta added to the next
    // delta.
    struct Case
    {
        const char* what;
        Bytes withSysex, without;
    };
    // Worked deltas: in the second case 0x0a before the escape plus 0x14 after it gives 0x1e (10 +
    // 20 = 30 ticks). In the third case the note lands at 0x30 = 48 ticks. In the fourth case a
    // 3-byte sysex with no closing F7 is followed, 5 ticks later, by an escape; both are dropped,
    // and the note keeps tick 5. In the fifth case, at tick 96, the escape sits between a note-on
    // and a note-off, and JUCE's order within that tick must survive.
    const Case cases[] = {
        { "an escape before a note",
          smf (0, { join ({ { 0x00, 0xf7, 0x02, 0x01, 0x02, 0x00 }, noteOn, { 0x60 }, noteOff, kEnd }) }),
          smf (0, { join ({ { 0x00 }, noteOn, { 0x60 }, noteOff, kEnd }) }) },
        { "an escape between two notes (its delta moves on)",
          smf (0, { join ({ { 0x00 }, noteOn, { 0x0a, 0xf7, 0x01, 0xf8, 0x14 }, noteOff, kEnd }) }),
          smf (0, { join ({ { 0x00 }, noteOn, { 0x1e }, noteOff, kEnd }) }) },
        { "an escape in the second track of a type 1 file",
          smf (1,
               { join ({ { 0x00 }, noteOn, { 0x60 }, noteOff, kEnd }),
                 join ({ { 0x30, 0xf7, 0x03, 0x01, 0x02, 0x03, 0x00, 0x91, 0x48, 0x50, 0x30, 0x81, 0x48, 0x00 },
                         kEnd }) }),
          smf (1,
               { join ({ { 0x00 }, noteOn, { 0x60 }, noteOff, kEnd }),
                 join ({ { 0x30, 0x91, 0x48, 0x50, 0x30, 0x81, 0x48, 0x00 }, kEnd }) }) },
        { "a sysex packet continued by escapes (no closing F7 in the first)",
          smf (0,
               { join ({ { 0x00, 0xf0, 0x03, 0x43, 0x12, 0x00, 0x05, 0xf7, 0x02, 0x34, 0xf7, 0x00 },
                         noteOn,
                         { 0x60 },
                         noteOff,
                         kEnd }) }),
          smf (0, { join ({ { 0x05 }, noteOn, { 0x60 }, noteOff, kEnd }) }) },
        { "a note-off and a note-on on one tick around an escape (JUCE's order within a tick)",
          smf (0,
               { join ({ { 0x00 },
                         noteOn,
                         { 0x60, 0x90, 0x48, 0x50, 0x00, 0xf7, 0x01, 0x01, 0x00 },
                         noteOff,
                         { 0x60, 0x80, 0x48, 0x00 },
                         kEnd }) }),
          smf (0,
               { join ({ { 0x00 },
                         noteOn,
                         { 0x60, 0x90, 0x48, 0x50, 0x00 },
                         noteOff,
                         { 0x60, 0x80, 0x48, 0x00 },
                         kEnd }) }) },
    };

    for (const auto& c : cases)
    {
        // The plain file, read by the same reader, fixes the expected list. Asserting that it is
        // non-empty stops an empty-against-empty match from passing.
        const auto expected = read (c.without);
        ASSERT_FALSE (expected.isEmpty()) << c.what;
        EXPECT_EQ (read (c.withSysex), expected) << c.what << "\n"
                                                 << read (c.withSysex).joinIntoString ("\n") << "\nexpected\n"
                                                 << expected.joinIntoString ("\n");
    }
}

TEST_F (MidiFileReading, ATrackThatCannotBeReadWholeIsAnError)
{
    // Each file breaks its single track's framing in one way. The five-byte delta uses four
    // continuation bytes (0x81) before 0x01, one more than a variable-length quantity may have.
    // The sysex declares 0x7f bytes but only two follow.
    const std::pair<const char*, Bytes> cases[] = {
        { "an event cut off by the end of its track", smf (0, { { 0x00, 0x90, 0x45 } }) },
        { "a data byte before any status byte", smf (0, { join ({ { 0x00, 0x45, 0x64 }, kEnd }) }) },
        { "a delta time of five bytes",
          smf (0, { join ({ { 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x45, 0x64 }, kEnd }) }) },
        { "a sysex longer than its track", smf (0, { { 0x00, 0xf0, 0x7f, 0x01, 0x02 } }) },
        { "an escape longer than its track", smf (0, { { 0x00, 0xf7, 0x10, 0x01 } }) },
        { "a meta event longer than its track", smf (0, { { 0x00, 0xff, 0x03, 0x20, 0x41 } }) },
    };

    for (const auto& [what, bytes] : cases)
    {
        const auto error = failure (bytes);
        // Only the message prefix and track number are checked; the reason that follows is not.
        EXPECT_TRUE (error.contains ("is not a readable Standard MIDI File (track 1: ")) << what << ": " << error;
    }
}

TEST_F (MidiFileReading, TheRendererPlaysTheNoteAfterAnEscapeAsItPlaysItWithout)
{
    // 00 F7 02 01 02, then A4 for one beat: JUCE alone read this as 0.5 s of silence.
    const auto withEscape = write (
        smf (0, { join ({ { 0x00, 0xf7, 0x02, 0x01, 0x02, 0x00, 0x90, 0x45, 0x64, 0x60, 0x80, 0x45, 0x40 }, kEnd }) }),
        "escape.mid");
    const auto without =
        write (smf (0, { join ({ { 0x00, 0x90, 0x45, 0x64, 0x60, 0x80, 0x45, 0x40 }, kEnd }) }), "plain.mid");

    // Both files are rendered by the real executable, and the two WAV files are compared byte for
    // byte.
    const auto first = dir.getChildFile ("escape.wav"), second = dir.getChildFile ("plain.wav");
    const auto a = test::runCommand (
        QUOR_RENDER_EXE, { "--midi", withEscape.getFullPathName(), "--out", first.getFullPathName(), "--quiet" }, dir);
    const auto b = test::runCommand (
        QUOR_RENDER_EXE, { "--midi", without.getFullPathName(), "--out", second.getFullPathName(), "--quiet" }, dir);
    ASSERT_EQ (a.exitCode, 0) << a.err;
    ASSERT_EQ (b.exitCode, 0) << b.err;
    // "-inf dBFS" in the output would mean the render was silent, which is how the escape used to
    // swallow the note.
    EXPECT_FALSE (a.out.contains ("-inf dBFS")) << a.out;

    juce::MemoryBlock x, y;
    ASSERT_TRUE (first.loadFileAsData (x) && second.loadFileAsData (y));
    // Identical bytes mean the escape changed neither the note's timing nor the sound.
    EXPECT_EQ (x, y);
}
