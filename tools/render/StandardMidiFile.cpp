#include "StandardMidiFile.h"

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

private:
    const juce::uint8* bytes;
    size_t end, at = 0;
};

void writeVariableLength (juce::MemoryOutputStream& out, juce::uint32 value)
{
    juce::uint8 groups[4];
    int count = 0;
    do
    {
        groups[count++] = (juce::uint8) (value & 0x7f);
        value >>= 7;
    } while (value != 0 && count < 4);

    while (--count > 0)
        out.writeByte ((char) (groups[count] | 0x80));
    out.writeByte ((char) groups[0]);
}

// Data bytes after a channel status byte, as MIDI defines them.
int channelDataBytes (juce::uint8 status)
{
    const auto kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

// Bytes after the status of a system common or real-time byte, as JUCE's reader counts them.
int systemDataBytes (juce::uint8 status)
{
    switch (status)
    {
        case 0xf1:
        case 0xf3:
            return 1;
        case 0xf2:
            return 2;
        default:
            return 0;
    }
}

// One track's events without its sysex; false and why if the track cannot be read.
bool cleanTrack (const juce::uint8* data, size_t size, juce::MemoryOutputStream& out, juce::String& problem)
{
    Reader in (data, size);
    juce::uint8 runningStatus = 0; // as JUCE keeps it: set by channel messages only
    juce::uint64 pendingDelta = 0; // delta times of left-out events, for the next kept event

    while (! in.atEnd())
    {
        const auto delta = in.variableLength();
        if (! delta)
        {
            problem = "a delta time is cut off or longer than four bytes";
            return false;
        }
        pendingDelta += *delta;

        const auto eventStart = in.position();
        const auto first = in.byte();
        if (! first)
        {
            problem = "the track ends after a delta time";
            return false;
        }

        bool keep = true;
        if (*first == 0xf0 || *first == 0xf7)
        {
            const auto length = in.variableLength();
            if (! length || ! in.skip (*length))
            {
                problem = "a system-exclusive event runs past the end of its track";
                return false;
            }
            keep = false;
        }
        else if (*first == 0xff)
        {
            const auto type = in.byte();
            const auto length = type ? in.variableLength() : std::nullopt;
            if (! length || ! in.skip (*length))
            {
                problem = "a meta event runs past the end of its track";
                return false;
            }
        }
        else if (*first >= 0xf0)
        {
            if (! in.skip ((size_t) systemDataBytes (*first)))
            {
                problem = "an event runs past the end of its track";
                return false;
            }
        }
        else
        {
            const bool hasStatus = *first >= 0x80;
            if (! hasStatus && runningStatus == 0)
            {
                problem = "a data byte comes before any status byte";
                return false;
            }
            const auto status = hasStatus ? *first : runningStatus;
            if (! in.skip ((size_t) channelDataBytes (status) - (hasStatus ? 0 : 1)))
            {
                problem = "an event runs past the end of its track";
                return false;
            }
            runningStatus = status;
        }

        if (! keep)
            continue;

        if (pendingDelta > 0x0fffffff)
        {
            problem = "a time between events is too long";
            return false;
        }
        writeVariableLength (out, (juce::uint32) pendingDelta);
        out.write (data + eventStart, in.position() - eventStart);
        pendingDelta = 0;
    }

    return true;
}
} // namespace

bool withoutSystemExclusive (const juce::MemoryBlock& file, juce::MemoryBlock& cleaned, juce::String& problem)
{
    const auto* bytes = static_cast<const juce::uint8*> (file.getData());
    Reader in (bytes, file.getSize());
    juce::MemoryOutputStream out (cleaned, false);

    // The header as JUCE finds it: at the start, or within the first words of a RIFF wrapper.
    size_t header = 0;
    while (header + 4 <= file.getSize() && header <= 36 && std::memcmp (bytes + header, "MThd", 4) != 0)
        header += 4;
    if (header + 14 > file.getSize() || std::memcmp (bytes + header, "MThd", 4) != 0)
    {
        out.write (bytes, file.getSize()); // not a MIDI file: JUCE's reader says so
        return true;
    }

    in.skip (header + 4);
    const auto headerLength = in.bigEndian32();
    if (! headerLength || *headerLength < 6 || ! in.skip (*headerLength))
    {
        out.write (bytes, file.getSize());
        return true;
    }
    const int numTracks = (bytes[header + 10] << 8) | bytes[header + 11];
    out.write (bytes, in.position());

    for (int track = 0; track < numTracks; ++track)
    {
        const auto chunkStart = in.position();
        const auto type = in.bigEndian32();
        const auto length = type ? in.bigEndian32() : std::nullopt;
        if (! length || *length > in.remaining())
        {
            in = Reader (bytes, file.getSize());
            in.skip (chunkStart);
            break; // the rest goes to JUCE as it is, and fails there
        }

        if (*type != (juce::uint32) juce::ByteOrder::bigEndianInt ("MTrk"))
        {
            out.write (bytes + chunkStart, 8 + *length);
            in.skip (*length);
            continue;
        }

        juce::MemoryOutputStream events;
        juce::String trackProblem;
        if (! cleanTrack (bytes + in.position(), *length, events, trackProblem))
        {
            problem = "track " + juce::String (track + 1) + ": " + trackProblem;
            return false;
        }
        out.write ("MTrk", 4);
        out.writeIntBigEndian ((int) events.getDataSize());
        out.write (events.getData(), events.getDataSize());
        in.skip (*length);
    }

    out.write (bytes + in.position(), in.remaining());
    return true;
}
