// quor-render's MIDI file reader against the Standard MIDI File rules: one small file per rule,
// valid ones with the note times they must give, invalid ones with the reason they must be
// refused for; and on files JUCE's own reader reads correctly, the very events and times JUCE's
// reader gives. QUOR_WRITE_FUZZ_SEEDS=DIR writes the table's files into DIR (the MIDI file fuzz
// target's seed corpus holds them).

#include "support/CommandLine.h"

#include "MidiInput.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Concatenates the parts in order into one byte vector.
Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// Writes the low `bytes` bytes of value, most significant first, as the standard's length and
// header fields need. Higher bits are dropped, so 0x123456 in two bytes gives 0x34, 0x56.
Bytes bigEndian (juce::uint32 value, int bytes)
{
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back ((juce::uint8) (value >> (8 * i)));
    return out;
}

// A chunk is its four-letter type, then its body length as four big-endian bytes, then the body.
// The type must point at no fewer than four characters.
Bytes chunk (const char* type, const Bytes& body)
{
    return join ({ Bytes (type, type + 4), bigEndian ((juce::uint32) body.size(), 4), body });
}

// A header chunk; extra bytes lengthen it as a later revision of the standard might.
Bytes header (int format, int tracks, juce::uint16 division, const Bytes& extra = {})
{
    // The body is format, track count and division, two bytes each. That makes the six-byte header
    // unless extra bytes are appended.
    return chunk ("MThd",
                  join ({ bigEndian ((juce::uint32) format, 2),
                          bigEndian ((juce::uint32) tracks, 2),
                          bigEndian (division, 2),
                          extra }));
}

Bytes track (const Bytes& events)
{
    return chunk ("MTrk", events);
}

// The end-of-track meta event at delta 0, closing the tracks built from it.
const Bytes kEnd { 0x00, 0xff, 0x2f, 0x00 };
// Note on and note off for the same key on channel index 0. The note off carries a different
// velocity from the note on.
const Bytes kNoteOn { 0x90, 0x45, 0x64 }, kNoteOff { 0x80, 0x45, 0x40 };

// One beat of A4 from tick 0 at 96 ticks a beat (0.5 s at the default 120 bpm).
const Bytes kOneBeat = join ({ { 0x00 }, kNoteOn, { 0x60 }, kNoteOff, kEnd });

// One table row: a file, plus either the note times it must yield or part of the message it must
// be refused with.
struct Case
{
    const char* name; // also the seed file's name
    Bytes file;
    std::vector<double> noteTimes; // valid: the note-ons' and note-offs' times in seconds
    // Null marks a valid file. Otherwise the read must fail with an error containing this text.
    const char* refusal = nullptr; // invalid: a part of the reason given
};

// Valid rows time their notes at 96 ticks a beat and 120 bpm unless a tempo event changes it. In
// sysex-between-two-long-deltas, each delta 0x83 0x60 is 3 × 128 + 96 = 480 ticks, five beats, so
// the note off lands at 960 ticks, 5.0 s. In tempo-change, 48 ticks at 120 bpm take 0.25 s, and 48
// more at 1,000,000 microseconds a beat take 0.5 s, ending at 0.75 s.
std::vector<Case> conformanceCases()
{
    // Builds a set-tempo meta event holding the microseconds per beat in three bytes.
    const auto tempo = [] (juce::uint32 microseconds) {
        return join ({ { 0xff, 0x51, 0x03 }, bigEndian (microseconds, 3) });
    };
    // The time-code-division header 0xe728 means 25 frames a second of 40 ticks each, 1000 ticks a
    // second, so its 500-tick delta 0x83 0x74 lasts 0.5 s. 0xe928 asks for 23 frames a second and
    // 0xe700 for 0 ticks a frame, and both are refused. A meta or system-exclusive event between
    // two channel events cancels running status, hence the refusals of the two
    // running-status-after rows.
    return {
        // Valid files.
        { "plain", join ({ header (0, 1, 96), track (kOneBeat) }), { 0.0, 0.5 } },
        { "header-of-8-bytes", join ({ header (0, 1, 96, { 0x00, 0x00 }), track (kOneBeat) }), { 0.0, 0.5 } },
        { "unknown-chunk-before-the-track",
          join ({ header (0, 1, 96), chunk ("XFIH", { 1, 2, 3, 4, 5 }), track (kOneBeat) }),
          { 0.0, 0.5 } },
        { "bytes-after-the-last-track", join ({ header (0, 1, 96), track (kOneBeat), { 0x00, 0x00 } }), { 0.0, 0.5 } },
        { "riff-wrapper",
          join ({ { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0 },
                  header (0, 1, 96),
                  track (kOneBeat) }),
          { 0.0, 0.5 } },
        { "tempo-track",
          join ({ header (1, 2, 96), track (join ({ { 0x00 }, tempo (250000), kEnd })), track (kOneBeat) }),
          { 0.0, 0.25 } },
        { "tempo-change",
          join ({ header (0, 1, 96),
                  track (join ({ { 0x00 }, kNoteOn, { 0x30 }, tempo (1000000), { 0x30 }, kNoteOff, kEnd })) }),
          { 0.0, 0.75 } },
        { "tempo-of-2-bytes-is-ignored",
          join ({ header (0, 1, 96), track (join ({ { 0x00, 0xff, 0x51, 0x02, 0x07, 0xa1 }, kOneBeat })) }),
          { 0.0, 0.5 } },
        { "tempo-of-0-bytes-is-ignored",
          join ({ header (0, 1, 96), track (join ({ { 0x00, 0xff, 0x51, 0x00 }, kOneBeat })) }),
          { 0.0, 0.5 } },
        { "tempo-of-4-bytes-is-ignored",
          join ({ header (0, 1, 96), track (join ({ { 0x00, 0xff, 0x51, 0x04, 0x00, 0x03, 0xd0, 0x90 }, kOneBeat })) }),
          { 0.0, 0.5 } },
        { "long-sysex",
          join ({ header (0, 1, 96),
                  track (join ({ { 0x00 },
                                 kNoteOn,
                                 { 0x30, 0xf0, 0x81, 0x00 },
                                 Bytes (127, 0x11),
                                 { 0xf7, 0x30 },
                                 kNoteOff,
                                 kEnd })) }),
          { 0.0, 0.5 } },
        { "escape",
          join ({ header (0, 1, 96), track (join ({ { 0x00, 0xf7, 0x02, 0x01, 0x02 }, kOneBeat })) }),
          { 0.0, 0.5 } },
        { "sysex-between-two-long-deltas",
          join ({ header (0, 1, 96),
                  track (join (
                      { { 0x00 }, kNoteOn, { 0x83, 0x60, 0xf0, 0x02, 0x01, 0xf7, 0x83, 0x60 }, kNoteOff, kEnd })) }),
          { 0.0, 5.0 } },
        { "running-status",
          join ({ header (0, 1, 96),
                  track (join (
                      { { 0x00 }, kNoteOn, { 0x00, 0x48, 0x64, 0x60 }, kNoteOff, { 0x00, 0x48, 0x40 }, kEnd })) }),
          { 0.0, 0.0, 0.5, 0.5 } },
        { "real-time-byte-keeps-running-status",
          join ({ header (0, 1, 96),
                  track (join ({ { 0x00 }, kNoteOn, { 0x00, 0xf8, 0x00, 0x48, 0x64, 0x60 }, kNoteOff, kEnd })) }),
          { 0.0, 0.0, 0.5 } },
        { "time-code-division",
          join ({ header (0, 1, 0xe728), track (join ({ { 0x00 }, kNoteOn, { 0x83, 0x74 }, kNoteOff, kEnd })) }),
          { 0.0, 0.5 } },
        { "bytes-after-end-of-track",
          join ({ header (0, 1, 96), track (join ({ kOneBeat, { 0x00, 0x90, 0x48, 0x64 } })) }),
          { 0.0, 0.5 } },
        { "note-off-before-note-on-in-a-tick",
          join ({ header (0, 1, 96),
                  track (join ({ { 0x00 },
                                 kNoteOn,
                                 { 0x60, 0x90, 0x48, 0x50, 0x00 },
                                 kNoteOff,
                                 { 0x60, 0x80, 0x48, 0x00 },
                                 kEnd })) }),
          { 0.0, 0.5, 0.5, 1.0 } },

        // Invalid files.
        { "no-header", Bytes { 'R', 'I', 'F', 'F', 1, 2, 3, 4 }, {}, "no MThd header" },
        { "header-cut-off", join ({ chunk ("MThd", { 0, 0, 0, 1 }), track (kOneBeat) }), {}, "header is cut off" },
        { "format-3", join ({ header (3, 1, 96), track (kOneBeat) }), {}, "format is 3" },
        { "format-0-with-two-tracks",
          join ({ header (0, 2, 96), track (kOneBeat), track (kOneBeat) }),
          {},
          "format 0" },
        { "division-0", join ({ header (0, 1, 0), track (kOneBeat) }), {}, "division is 0 ticks" },
        { "time-code-of-0-ticks-a-frame", join ({ header (0, 1, 0xe700), track (kOneBeat) }), {}, "0 ticks per frame" },
        { "time-code-of-23-frames", join ({ header (0, 1, 0xe928), track (kOneBeat) }), {}, "23 frames a second" },
        { "fewer-tracks-than-declared",
          join ({ header (1, 2, 96), track (kOneBeat) }),
          {},
          "declares 2 tracks but holds 1" },
        { "chunk-past-the-end",
          join ({ header (0, 1, 96), bigEndian (0x4d54726b, 4), bigEndian (100, 4), kOneBeat }),
          {},
          "past the end of the file" },
        { "data-byte-first",
          join ({ header (0, 1, 96), track (join ({ { 0x00, 0x45, 0x64 }, kEnd })) }),
          {},
          "a data byte comes before any status byte" },
        { "running-status-after-a-meta",
          join ({ header (0, 1, 96),
                  track (join ({ { 0x00 }, kNoteOn, { 0x00, 0xff, 0x01, 0x01, 0x41, 0x00, 0x48, 0x64 }, kEnd })) }),
          {},
          "a data byte comes before any status byte" },
        { "running-status-after-a-sysex",
          join ({ header (0, 1, 96),
                  track (join ({ { 0x00 }, kNoteOn, { 0x0a, 0xf7, 0x01, 0xfa, 0x0a, 0x45, 0x00 }, kEnd })) }),
          {},
          "a data byte comes before any status byte" },
        { "event-cut-off",
          join ({ header (0, 1, 96), track ({ 0x00, 0x90, 0x45 }) }),
          {},
          "runs past the end of its track" },
        { "delta-of-five-bytes",
          join ({ header (0, 1, 96), track (join ({ { 0x81, 0x81, 0x81, 0x81, 0x01 }, kNoteOn, kEnd })) }),
          {},
          "delta time" },
        { "sysex-past-its-track",
          join ({ header (0, 1, 96), track ({ 0x00, 0xf0, 0x7f, 0x01, 0x02 }) }),
          {},
          "system-exclusive event runs past" },
        { "meta-past-its-track",
          join ({ header (0, 1, 96), track ({ 0x00, 0xff, 0x03, 0x20, 0x41 }) }),
          {},
          "meta event runs past" },
    };
}

// Lets GoogleTest print a case by its name rather than its bytes when a test fails.
void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Runs the parameterised test below once per table row.
class MidiFileConformance : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (MidiFileConformance, GivesTheNoteTimesOrTheReasonItIsRefused)
{
    const auto& c = GetParam();
    const juce::MemoryBlock bytes (c.file.data(), c.file.size());

    // When the variable names a directory, each row's bytes are written there as
    // conformance-<name>.mid before the check, valid and invalid rows alike.
    const auto seeds = juce::SystemStats::getEnvironmentVariable ("QUOR_WRITE_FUZZ_SEEDS", {});
    if (seeds.isNotEmpty())
        juce::File (seeds)
            .getChildFile (juce::String ("conformance-") + c.name + ".mid")
            .replaceWithData (bytes.getData(), bytes.getSize());

    juce::MidiMessageSequence events;
    juce::String error;
    // Fills events or sets error. The name passed here is the one that opens the error message.
    const bool read = readMidiData (bytes, "file.mid", events, error);

    // An invalid row must be refused with a single-line message that starts with the fixed prefix
    // naming the file and contains the row's reason.
    if (c.refusal != nullptr)
    {
        ASSERT_FALSE (read) << "accepted";
        EXPECT_TRUE (error.startsWith ("file.mid is not a readable Standard MIDI File (")) << error;
        EXPECT_TRUE (error.contains (c.refusal)) << error;
        EXPECT_EQ (error.indexOfChar ('\n'), -1) << error;
        return;
    }

    ASSERT_TRUE (read) << error;
    std::vector<double> noteTimes;
    // Controllers and other events are skipped. Only note-on and note-off times are compared, in
    // the order the sequence holds them.
    for (const auto* holder : events)
        if (holder->message.isNoteOnOrOff())
            noteTimes.push_back (holder->message.getTimeStamp());
    EXPECT_EQ (noteTimes, c.noteTimes);
}

// The last argument names each instance after its row, with hyphens turned into underscores
// because GoogleTest test names may not contain hyphens.
INSTANTIATE_TEST_SUITE_P (Rules,
                          MidiFileConformance,
                          testing::ValuesIn (conformanceCases()),
                          [] (const auto& testCase)
                          { return juce::String (testCase.param.name).replaceCharacter ('-', '_').toStdString(); });

namespace
{
// A random file JUCE's own reader reads correctly: format 0 or 1, ticks a beat or a time-code
// division, notes (repeated ones too, so that JUCE adds note-offs), controllers, wheel, programs,
// pressure, running status, tempo and time-signature changes, text events, several events on one
// tick; no system-exclusive events (JUCE misreads escapes) and nothing the standard forbids.
Bytes randomFile (juce::Random& random)
{
    // Format 0 has exactly one track; format 1 gets one to four.
    const int format = random.nextInt (2);
    const int tracks = format == 0 ? 1 : 1 + random.nextInt (4);
    // A quarter of files use a time-code division, 0xe7 in the high byte for 25 frames a second
    // with 1 to 80 ticks a frame. The rest use 24 to 983 ticks a beat.
    const juce::uint16 division = random.nextInt (4) == 0 ? (juce::uint16) (0xe700 | (1 + random.nextInt (80)))
                                                          : (juce::uint16) (24 + random.nextInt (960));
    auto file = header (format, tracks, division);

    for (int t = 0; t < tracks; ++t)
    {
        Bytes events;
        // The last channel status written, or 0 after a meta event has cancelled running status.
        juce::uint8 running = 0;
        // Up to 59 events per track, possibly none, so some tracks hold only the end-of-track
        // event.
        for (int e = random.nextInt (60); --e >= 0;)
        {
            // A third of deltas are 0, putting several events on one tick. The rest are below 20
            // or below 3000.
            const int delta = random.nextInt (3) == 0 ? 0 : random.nextInt (random.nextBool() ? 20 : 3000);
            // Deltas below 3000 fit in two variable-length bytes: the bits above the low seven go
            // first with the continuation bit set. For example, 300 becomes 0x82, 0x2c.
            if (delta >= 128)
                events.push_back ((juce::uint8) (0x80 | (delta >> 7)));
            events.push_back ((juce::uint8) (delta & 0x7f));

            switch (random.nextInt (10))
            {
                // A set-tempo event whose first byte stays below 16, keeping the microseconds per
                // beat below 16 × 65536 = 1,048,576.
                case 0:
                    events.insert (events.end(),
                                   { 0xff,
                                     0x51,
                                     0x03,
                                     (juce::uint8) random.nextInt (16),
                                     (juce::uint8) random.nextInt (256),
                                     (juce::uint8) random.nextInt (256) });
                    // A meta event ends running status, so the next channel event must write its
                    // status again. Omitting it is what the running-status-after-a-meta row
                    // refuses.
                    running = 0;
                    break;
                case 1:
                    // A time-signature meta event with fixed contents.
                    events.insert (events.end(), { 0xff, 0x58, 0x04, 3, 2, 24, 8 });
                    running = 0;
                    break;
                case 2:
                    // A text meta event of two characters.
                    events.insert (events.end(), { 0xff, 0x01, 0x02, 'h', 'i' });
                    running = 0;
                    break;
                default:
                {
                    // Note on appears three times, making it the most frequent kind. The others
                    // are note off, controller, pitch wheel, program change and channel pressure.
                    const juce::uint8 kinds[] = { 0x90, 0x90, 0x90, 0x80, 0xb0, 0xe0, 0xc0, 0xd0 };
                    // The channel is 0, 1 or 2.
                    const auto status = (juce::uint8) (kinds[random.nextInt (8)] | random.nextInt (3));
                    // A repeated status is usually left out to use running status, but one time in
                    // three it is written anyway, so both forms appear.
                    if (status != running || random.nextInt (3) == 0)
                        events.push_back (status);
                    running = status;
                    // Program change and channel pressure carry one data byte; the other kinds
                    // carry two.
                    const int dataBytes = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2;
                    events.push_back ((juce::uint8) (60 + random.nextInt (4))); // few notes: many repeats
                    if (dataBytes == 2)
                        events.push_back ((juce::uint8) random.nextInt (128));
                    break;
                }
            }
        }
        // Each track is closed with the end-of-track event before being appended to the file.
        file = join ({ file, track (join ({ events, kEnd })) });
    }
    return file;
}
} // namespace

TEST (MidiFileReader, ReadsWhatJucesReaderReadsCorrectlyToTheSameEventsAndTimes)
{
    // quor-render read files with JUCE's reader before; on files that reader gets right, every
    // event (bytes, time in seconds, order) must be the same, so that every render sounds as it did.
    juce::Random random (1717);
    // Four hundred files from a fixed seed, so a failure repeats with the same round number.
    for (int round = 0; round < 400; ++round)
    {
        const auto bytes = randomFile (random);
        const juce::MemoryBlock block (bytes.data(), bytes.size());

        juce::MemoryInputStream stream (block, false);
        juce::MidiFile reference;
        // The true second argument makes JUCE create matching note offs, and the event counts
        // compared below include them.
        ASSERT_TRUE (reference.readFrom (stream, true)) << "round " << round;
        reference.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence merged, expected;
        // All tracks are merged into one time-ordered sequence and meta events are dropped. The
        // comparison therefore expects readMidiData to give no meta events.
        for (int t = 0; t < reference.getNumTracks(); ++t)
            merged.addSequence (*reference.getTrack (t), 0.0);
        for (const auto* holder : merged)
            if (! holder->message.isMetaEvent())
                expected.addEvent (holder->message);

        juce::MidiMessageSequence events;
        juce::String error;
        ASSERT_TRUE (readMidiData (block, "file.mid", events, error)) << error;
        // Counts are checked first, so the loop below can index both sequences in step.
        ASSERT_EQ (events.getNumEvents(), expected.getNumEvents()) << "round " << round;
        for (int i = 0; i < events.getNumEvents(); ++i)
        {
            const auto& ours = events.getEventPointer (i)->message;
            const auto& theirs = expected.getEventPointer (i)->message;
            // Timestamps must be exactly equal, not merely close. The raw bytes are compared as
            // hex, so a mismatch prints readably.
            ASSERT_EQ (ours.getTimeStamp(), theirs.getTimeStamp()) << "round " << round << ", event " << i;
            ASSERT_EQ (juce::String::toHexString (ours.getRawData(), ours.getRawDataSize()),
                       juce::String::toHexString (theirs.getRawData(), theirs.getRawDataSize()))
                << "round " << round << ", event " << i;
        }
    }
}
