/*
 * Loads and checks a saved state file for --state, and writes one for --save-state through
 * replaceFileContents. Each function returns false with one message that names the path when
 * anything fails.
 */
#include "StateFile.h"

#include "AtomicFile.h"
#include "ParameterTable.h"
#include "SavedState.h"

namespace
{
// Far above any real state (a few kilobytes); keeps a wrong file from being read whole.
constexpr juce::int64 kMaxStateBytes = 16 * 1024 * 1024;
} // namespace

bool readStateFile (const juce::File& file, juce::MemoryBlock& state, juce::String& error)
{
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
    {
        error = "cannot read state file " + path + ": no such file";
        return false;
    }
    // The size is checked before loading, so a huge unrelated file is refused without being read
    // into memory.
    if (file.getSize() > kMaxStateBytes)
    {
        error = path + " is not a saved OXA QUOR state (too large)";
        return false;
    }
    if (! file.loadFileAsData (state))
    {
        error = "cannot read state file " + path;
        return false;
    }

    // Both checks must pass: the bytes must form a complete tree, and that tree's root must have
    // the parameters' state type.
    const bool wellFormed = SavedState::isWellFormedTree (state.getData(), state.getSize());
    if (! wellFormed || ! juce::ValueTree::readFromData (state.getData(), state.getSize()).hasType (Params::kStateType))
    {
        error = path + " is not a saved OXA QUOR state";
        return false;
    }

    return true;
}

bool writeStateFile (const juce::File& file, const juce::MemoryBlock& state, juce::String& error)
{
    juce::String reason;
    if (! replaceFileContents (file, state, reason))
    {
        error = "cannot write state file " + file.getFullPathName() + " (" + reason + ")";
        return false;
    }

    return true;
}
