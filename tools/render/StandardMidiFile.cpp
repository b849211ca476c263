#include "StandardMidiFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
class Reader
{
public:
    Reader (const juce::uint8* data, size_t size) : bytes (data), end (size) {}

    size_t position() const { return at; }
    size_t remaining() const { return end - at; }
    bool atEnd() const { return at >= end; }
    const juce::uint8* here() const { return bytes + at; }

    std::optional<juce::uint8> byte()
    {
        if (atEnd())
            return std::nullopt;
        return bytes[at++];
    }

    // A variable-length quantity: at most four bytes, seven bits each, the last below 0x80.
    std::optional<juce::uint32> variableLength()
    {
        juce::uint32 value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto b = byte();
            if (! b)
                return std::nullopt;
            value = (value << 7) | (*b & 0x7fu);
            if ((*b & 0x80) == 0)
                return value;
        }
        return std::nullopt;
    }

    bool skip (size_t count)
    {
        if (count > remaining())
            return false;
        at += count;
        return true;
    }

    std::optional<juce::uint32> bigEndian32()
    {
        if (remaining() < 4)
            return std::nullopt;
        const auto value = (juce::uint32) juce::ByteOrder::bigEndianInt (bytes + at);
        at += 4;
        return value;
    }

    std::optional<juce::uint16> bigEndian16()
    {
        if (remaining() < 2)
            return std::nullopt;
        const auto value = juce::ByteOrder::bigEndianShort (bytes + at);
        at += 2;
        return value;
    }

private:
    const juce::uint8* bytes;
    size_t end, at = 0;
};

constexpr juce::uint32 chunkType (const char (&name)[5])
{
    return ((juce::uint32) (juce::uint8) name[0] << 24) | ((juce::uint32) (juce::uint8) name[1] << 16)
           | ((juce::uint32) (juce::uint8) name[2] << 8) | (juce::uint32) (juce::uint8) name[3];
}

constexpr juce::uint8 kMeta = 0xff, kEndOfTrack = 0x2f, kTempo = 0x51;
constexpr juce::uint32 kTempoLength = 3;

// Bytes of a short message, its status byte included, as MIDI defines them.
int messageLength (juce::uint8 status)
{
    if (status < 0xf0)
        return (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2 : 3;
    switch (status)
    {
        case 0xf1:
        case 0xf3:
            return 2;
        case 0xf2:
            return 3;
        default:
            return 1; // F4..F6, and the real-time bytes F8..FE
    }
}

// One track chunk's events at tick timestamps, everything but system-exclusive events, in file
// order; then JUCE's order within each tick and its matched note-offs, as its own reader makes
// them. False and why if the track cannot be read whole.
bool readTrack (const juce::uint8* data, size_t size, juce::MidiMessageSequence& track, juce::String& problem)
{
    Reader in (data, size);
    juce::uint8 runningStatus = 0;
    double ticks = 0.0;

    while (! in.atEnd())
    {
        const auto delta = in.variableLength();
        if (! delta)
        {
            problem = "a delta time is cut off or longer than four bytes";
            return false;
        }
        ticks += *delta;

        const auto eventStart = in.here();
        const auto first = in.byte();
        if (! first)
        {
            problem = "the track ends after a delta time";
            return false;
        }

        if (*first == 0xf0 || *first == 0xf7)
        {
            // System exclusive, or an escape: carries no notes; skipped whole, whatever its length.
            const auto length = in.variableLength();
            if (! length || ! in.skip (*length))
            {
                problem = "a system-exclusive event runs past the end of its track";
                return false;
            }
            runningStatus = 0;
            continue;
        }

        if (*first == kMeta)
        {
            const auto type = in.byte();
            const auto length = type ? in.variableLength() : std::nullopt;
            if (! length || ! in.skip (*length))
            {
                problem = "a meta event runs past the end of its track";
                return false;
            }
            runningStatus = 0;

            if (*type == kTempo && *length != kTempoLength)
                continue; // a tempo that is not 3 bytes long has no meaning

            // Every other meta event stays in the track as in JUCE's reader: the tempo map reads
            // tempo and time-signature events, and all of them take part in the sort below.
            track.addEvent (juce::MidiMessage (eventStart, (int) (in.here() - eventStart), ticks));
            if (*type == kEndOfTrack)
                break; // what follows it is not part of the track
            continue;
        }

        juce::uint8 message[3] = { *first, 0, 0 };
        int dataBytes = 0;
        if (*first >= 0x80)
        {
            dataBytes = messageLength (*first) - 1;
            if (*first < 0xf0)
                runningStatus = *first;
            else if (*first < 0xf8)
                runningStatus = 0; // system common cancels running status; real-time bytes do not
        }
        else if (runningStatus != 0)
        {
            message[0] = runningStatus;
            message[1] = *first;
            dataBytes = messageLength (runningStatus) - 2;
        }
        else
        {
            problem = "a data byte comes before any status byte";
            return false;
        }

        const int filled = *first >= 0x80 ? 1 : 2;
        if ((size_t) dataBytes > in.remaining())
        {
            problem = "an event runs past the end of its track";
            return false;
        }
        std::memcpy (message + filled, in.here(), (size_t) dataBytes);
        in.skip ((size_t) dataBytes);
        track.addEvent (juce::MidiMessage (message, filled + dataBytes, ticks));
    }

    // JUCE's reader puts every note-off before every note-on of the same tick, then matches
    // note-offs to note-ons (adding one where a note starts again before it ended). The same
    // comparator on the same list gives the same order.
    std::stable_sort (
        track.begin(),
        track.end(),
        [] (const juce::MidiMessageSequence::MidiEventHolder* a, const juce::MidiMessageSequence::MidiEventHolder* b)
        {
            const auto t1 = a->message.getTimeStamp(), t2 = b->message.getTimeStamp();
            if (t1 < t2)
                return true;
            if (t2 < t1)
                return false;
            return a->message.isNoteOff() && b->message.isNoteOn();
        });
    track.updateMatchedPairs();
    return true;
}

// The header chunk at the start, or inside a RIFF (RMID) wrapper as JUCE finds it: the offset of
// "MThd", if any.
std::optional<size_t> findHeader (const juce::uint8* bytes, size_t size)
{
    if (size >= 4 && std::memcmp (bytes, "MThd", 4) == 0)
        return 0;
    if (size >= 4 && std::memcmp (bytes, "RIFF", 4) == 0)
        for (size_t at = 4; at <= 32 && at + 4 <= size; at += 4)
            if (std::memcmp (bytes + at, "MThd", 4) == 0)
                return at;
    return std::nullopt;
}

// A division as the standard has it: ticks per quarter note (not 0), or a time-code frame rate
// (24, 25, 29 or 30 frames a second) with ticks per frame (not 0). JUCE keeps the raw value.
bool validDivision (juce::uint16 division, juce::String& problem)
{
    if ((division & 0x8000) == 0)
    {
        if (division == 0)
        {
            problem = "its division is 0 ticks per quarter note";
            return false;
        }
        return true;
    }

    const int framesPerSecond = -(int) (juce::int8) (division >> 8);
    const int ticksPerFrame = division & 0xff;
    if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
    {
        problem = "its time-code division names " + juce::String (framesPerSecond)
                  + " frames a second (the standard has 24, 25, 29 or 30)";
        return false;
    }
    if (ticksPerFrame == 0)
    {
        problem = "its time-code division has 0 ticks per frame";
        return false;
    }
    return true;
}
} // namespace

bool readStandardMidiFile (const juce::MemoryBlock& file, StandardMidiFile& result, juce::String& problem)
{
    const auto* bytes = static_cast<const juce::uint8*> (file.getData());
    const auto header = findHeader (bytes, file.getSize());
    if (! header)
    {
        problem = "no MThd header";
        return false;
    }

    Reader in (bytes, file.getSize());
    in.skip (*header + 4);
    const auto headerLength = in.bigEndian32();
    const auto headerStart = in.position();
    const auto format = in.bigEndian16(), numTracks = in.bigEndian16(), division = in.bigEndian16();
    if (! headerLength || *headerLength < 6 || ! division || ! in.skip (*headerLength - 6)
        || in.position() != headerStart + *headerLength)
    {
        problem = "its header is cut off";
        return false;
    }
    if (*format > 2)
    {
        problem = "its format is " + juce::String (*format) + " (the standard has 0, 1 and 2)";
        return false;
    }
    if (*format == 0 && *numTracks != 1)
    {
        problem = "a format 0 file holds one track; this one declares " + juce::String (*numTracks);
        return false;
    }
    if (! validDivision (*division, problem))
        return false;

    result.format = *format;
    result.midi.clear();
    // JUCE keeps the raw division as a short (negative for time code) and reads it the standard's
    // way; setTicksPerQuarterNote stores any value as it is (setSmpteTimeFormat would shift a
    // negative number left, which is undefined).
    result.midi.setTicksPerQuarterNote ((int) (juce::int16) *division);

    for (int track = 0; track < *numTracks;)
    {
        const auto type = in.bigEndian32();
        const auto length = type ? in.bigEndian32() : std::nullopt;
        if (! length)
        {
            problem = "it declares " + juce::String (*numTracks) + " tracks but holds " + juce::String (track);
            return false;
        }
        if (*length > in.remaining())
        {
            problem = "a chunk runs past the end of the file";
            return false;
        }

        if (*type == chunkType ("MTrk"))
        {
            juce::MidiMessageSequence events;
            juce::String trackProblem;
            if (! readTrack (in.here(), *length, events, trackProblem))
            {
                problem = "track " + juce::String (track + 1) + ": " + trackProblem;
                return false;
            }
            result.midi.addTrack (events);
            ++track;
        }
        in.skip (*length); // the track read, or a chunk of a type the standard leaves to others
    }

    return true; // whatever follows the last declared track is not ours to read
}
