#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Writes a file whole or not at all: into a hidden temporary file beside the target, moved into
// place only once it is complete and its size checked. Whatever goes wrong — an unwritable
// folder, a full disk, a file-size limit, the tool interrupted by SIGINT or SIGTERM — leaves no
// temporary file and leaves an existing target as it was. Every file the tools write goes
// through this (WAV renders, saved states, snapshots, datasets' manifests).
class AtomicFile
{
public:
    explicit AtomicFile (const juce::File& target);
    ~AtomicFile(); // removes the temporary file unless it was committed

    // Empty when the temporary file could be created; otherwise why the target cannot be written.
    const juce::String& getOpenError() const noexcept { return openError; }

    // The temporary file's stream, to be written and closed (destroyed) before commit. Nullptr if
    // the file could not be opened (see getOpenError).
    std::unique_ptr<juce::FileOutputStream> openStream();

    // Moves the temporary file into place if it holds at least minimumSize bytes; otherwise, or if
    // the move fails, says why and removes it.
    bool commit (juce::int64 minimumSize, juce::String& error);

    // Installs SIGINT and SIGTERM handlers that remove every temporary file not yet committed, print
    // "<toolName>: interrupted ..." on stderr and end the process as the signal would have.
    static void removeUnfinishedFilesOnInterrupt (const char* toolName);

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    int interruptSlot = -1;
    bool committed = false;
    juce::String openError;

    JUCE_DECLARE_NON_COPYABLE (AtomicFile)
};

// The whole of data as file's content, through an AtomicFile; on failure says why.
bool replaceFileContents (const juce::File& file, const juce::MemoryBlock& data, juce::String& error);
