#include "SavedState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace SavedState
{
namespace
{
    // A plug-in state is a root with one level of children; arrays add a level or two at most.
    constexpr int kMaxDepth = 16;

    // The framework's var markers (juce_Variant.cpp).
    enum VarMarker : juce::uint8
    {
        varInt = 1,
        varBoolTrue = 2,
        varBoolFalse = 3,
        varDouble = 4,
        varString = 5,
        varInt64 = 6,
        varArray = 7,
        varBinary = 8,
    };

    // Walks the bytes the way ValueTree::readFromStream and var::readFromStream read them,
    // refusing whatever would make them read past the end, allocate by an untrusted count,
    // or take the branches on which they assert that the data is corrupt.
    class TreeScanner
    {
    public:
        TreeScanner (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data)), end (size) {}

        bool tree (int depth)
        {
            if (depth > kMaxDepth || ! string (false))
                return false;

            int numProperties = 0;
            if (! compressedInt (numProperties) || numProperties < 0)
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (! string (false) || ! var (depth + 1))
                    return false;

            int numChildren = 0;
            if (! compressedInt (numChildren) || numChildren < 0)
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        const juce::uint8* bytes;
        size_t end;
        size_t position = 0;

        size_t remaining() const { return end - position; }

        bool skip (size_t count)
        {
            if (count > remaining())
                return false;
            position += count;
            return true;
        }

        bool compressedInt (int& value)
        {
            if (remaining() < 1)
                return false;

            const auto sizeByte = bytes[position++];
            const int numBytes = sizeByte & 0x7f;
            if (numBytes > 4 || (size_t) numBytes > remaining())
                return false;

            juce::uint32 magnitude = 0;
            for (int i = 0; i < numBytes; ++i)
                magnitude |= (juce::uint32) bytes[position++] << (8 * i);

            auto number = (juce::int64) (juce::int32) magnitude;
            if ((sizeByte & 0x80) != 0)
                number = -number;
            if (number > std::numeric_limits<int>::max())
                return false;

            value = (int) number;
            return true;
        }

        // A zero-terminated UTF-8 string; empty only where the reader accepts it.
        bool string (bool mayBeEmpty)
        {
            const auto* start = bytes + position;
            const auto* terminator = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));
            if (terminator == nullptr)
                return false;

            const auto length = (size_t) (terminator - start);
            if ((length == 0 && ! mayBeEmpty) || ! utf8 (start, length))
                return false;

            position += length + 1;
            return true;
        }

        // Well-formed UTF-8 only (RFC 3629): shortest forms, no surrogates, nothing above U+10FFFF.
        // The framework reads looser text, but writes the text it read re-encoded: an overlong
        // form would come back shorter than it was and break the framing of the saved state.
        static bool utf8 (const juce::uint8* text, size_t length)
        {
            for (size_t i = 0; i < length;)
            {
                const juce::uint32 lead = text[i];
                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                size_t continuation = 0;
                juce::uint32 codePoint = 0, smallest = 0;
                if (lead >= 0xc2 && lead <= 0xdf)
                {
                    continuation = 1;
                    codePoint = lead & 0x1f;
                    smallest = 0x80;
                }
                else if (lead >= 0xe0 && lead <= 0xef)
                {
                    continuation = 2;
                    codePoint = lead & 0x0f;
                    smallest = 0x800;
                }
                else if (lead >= 0xf0 && lead <= 0xf4)
                {
                    continuation = 3;
                    codePoint = lead & 0x07;
                    smallest = 0x10000;
                }
                else
                {
                    return false;
                }

                if (continuation >= length - i)
                    return false;

                for (size_t k = 1; k <= continuation; ++k)
                {
                    const juce::uint32 byte = text[i + k];
                    if ((byte & 0xc0) != 0x80)
                        return false;
                    codePoint = (codePoint << 6) | (byte & 0x3f);
                }

                if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                    return false;

                i += continuation + 1;
            }
            return true;
        }

        bool var (int depth)
        {
            if (depth > kMaxDepth)
                return false;

            int numBytes = 0;
            if (! compressedInt (numBytes))
                return false;
            if (numBytes <= 0)
                return true; // an undefined value

            if (remaining() < 1)
                return false;
            const auto marker = bytes[position++];
            const auto payload = (size_t) numBytes - 1;

            switch (marker)
            {
                case varInt:
                    return skip (4);
                case varInt64:
                case varDouble:
                    return skip (8);
                case varBoolTrue:
                case varBoolFalse:
                    return true;
                case varString:
                    if (payload > remaining() || ! utf8 (bytes + position, payload))
                        return false;
                    return skip (payload);
                case varArray:
                {
                    int numElements = 0;
                    if (! compressedInt (numElements))
                        return false;
                    for (int i = 0; i < numElements; ++i)
                        if (! var (depth + 1))
                            return false;
                    return true;
                }
                case varBinary:
                default:
                    return skip (payload);
            }
        }
    };
} // namespace

bool isWellFormedTree (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return false;

    return TreeScanner (data, size).tree (0);
}

std::optional<int> takeWholeNumber (juce::ValueTree& tree, const juce::Identifier& property, int low, int high)
{
    const auto value = tree.getProperty (property);
    tree.removeProperty (property, nullptr);

    if (! (value.isInt() || value.isInt64()))
        return std::nullopt;

    const auto number = static_cast<juce::int64> (value);
    if (number < low || number > high)
        return std::nullopt;

    return static_cast<int> (number);
}

std::optional<int> takeProgram (juce::ValueTree& tree, const juce::Identifier& property, int numPrograms)
{
    return takeWholeNumber (tree, property, 0, numPrograms - 1);
}

void prepareRestoredTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    // The framework reads every child's "id" as text: a child whose id is something else (a NaN,
    // say, whose conversion to text is undefined) names no parameter, and goes before it can.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (const auto* id = tree.getChild (i).getPropertyPointer (idProperty); id != nullptr && ! id->isString())
            tree.removeChild (i, nullptr);

    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& id = ranged->getParameterID();
        const float current = parameters.getRawParameterValue (id)->load();
        bool found = false;

        // The framework applies every child whose "id" matches, whatever the child's type, reading
        // its "value" as a float.
        for (auto child : tree)
        {
            if (child.getProperty (idProperty).toString() != id)
                continue;

            found = true;
            const auto* value = child.getPropertyPointer (valueProperty);
            if (value == nullptr)
                continue; // the framework's default, as a state without a value has always meant

            const bool number = value->isInt() || value->isInt64() || value->isDouble();
            const double plain = number ? static_cast<double> (*value) : 0.0;
            if (! number || std::isnan (plain))
                child.setProperty (valueProperty, current, nullptr); // not a number: ignored
            else if (std::isfinite (plain) && std::fabs (plain) > std::numeric_limits<float>::max())
                child.setProperty (valueProperty, std::copysign (std::numeric_limits<float>::max(), plain), nullptr);
        }

        if (! found)
            tree.appendChild (juce::ValueTree (paramType, { { idProperty, id }, { valueProperty, current } }), nullptr);
    }
}
} // namespace SavedState
