#include "StateFile.h"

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

    const bool wellFormed = SavedState::isWellFormedTree (state.getData(), state.getSize());
    if (! wellFormed || ! juce::ValueTree::readFromData (state.getData(), state.getSize()).hasType ("PARAMETERS"))
    {
        error = path + " is not a saved OXA QUOR state";
        return false;
    }

    return true;
}

bool replaceFileContents (const juce::File& file, const juce::MemoryBlock& data)
{
    if (! file.getParentDirectory().isDirectory() || file.isDirectory())
        return false;

    // Written whole beside the target, then moved into place (a folder may refuse new files even
    // when it exists: check that the temporary file is really there and complete).
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen() || ! out.write (data.getData(), data.getSize()))
            return false;
        out.flush();
        if (! out.getStatus().wasOk())
            return false;
    }
    return temporary.getFile().getSize() == (juce::int64) data.getSize()
           && temporary.overwriteTargetFileWithTemporary();
}

bool writeStateFile (const juce::File& file, const juce::MemoryBlock& state, juce::String& error)
{
    if (! replaceFileContents (file, state))
    {
        error = "cannot write state file " + file.getFullPathName();
        return false;
    }

    return true;
}
