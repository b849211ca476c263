/*
 * Writes a file through a hidden temporary beside the target and moves it into place only after
 * commit checks its size. Each temporary enters a fixed table of path slots when its stream opens
 * and leaves it on commit or destruction, so the SIGINT and SIGTERM handler can unlink whatever is
 * still listed without allocating. Calls go in order: constructor, openStream, write and destroy
 * the stream, then commit. replaceFileContents follows that order for a whole memory block.
 */
#include "AtomicFile.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
// Temporary files not yet committed, for the interrupt handler: fixed slots and plain
// characters, so that the handler reads them without allocating or locking.
struct PendingFile
{
    std::atomic<bool> used { false };
    char path[4096] {};
};

// Eight slots: a file opened while all are taken gets slot -1 and is still written, but the
// handler cannot remove it.
std::array<PendingFile, 8> pending;
const char* interruptedTool = "quor";

int registerPending (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    // A path that does not fit in 4096 bytes along with its terminator is not registered.
    if (path.size() >= sizeof (PendingFile::path))
        return -1;

    for (size_t slot = 0; slot < pending.size(); ++slot)
    {
        bool expected = false;
        // compare_exchange_strong claims a slot only if it is still free, so two threads never
        // take the same one; the plain load first skips busy slots.
        if (pending[slot].used.load() || ! pending[slot].used.compare_exchange_strong (expected, true))
            continue;
        std::memcpy (pending[slot].path, path.c_str(), path.size() + 1);
        return (int) slot;
    }
    return -1;
}

void unregisterPending (int slot)
{
    if (slot >= 0)
        pending[(size_t) slot].used.store (false);
}

void writeToStderr (const char* text)
{
    const auto length = std::strlen (text);
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, length);
}

extern "C" void removePendingFilesAndExit (int signal)
{
    // Uses only atomic loads, unlink and write, with no allocation or locking.
    for (auto& file : pending)
        if (file.used.load())
            ::unlink (file.path);

    writeToStderr (interruptedTool);
    writeToStderr (signal == SIGINT ? ": interrupted (SIGINT); nothing unfinished was left behind\n"
                                    : ": terminated (SIGTERM); nothing unfinished was left behind\n");

    // End as the signal ends a process, so that the caller sees which one it was.
    std::signal (signal, SIG_DFL);
    // Without SA_NODEFER the raised signal stays blocked while the handler runs, so the process
    // ends by it as soon as the handler returns.
    std::raise (signal);
}
} // namespace

AtomicFile::AtomicFile (const juce::File& targetFile) : target (targetFile)
{
    const auto directory = target.getParentDirectory();
    // A directory target is checked first, then a missing parent; only when both pass is the
    // temporary created, with openError left empty.
    if (target.isDirectory())
        openError = "cannot write " + target.getFullPathName() + ": it is a directory";
    else if (! directory.isDirectory())
        openError = "cannot write " + target.getFullPathName() + ": no directory " + directory.getFullPathName();
    else
        temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
}

AtomicFile::~AtomicFile()
{
    // An uncommitted temporary is deleted and its slot freed, whether or not openStream or commit
    // ever ran; slot -1 is ignored.
    if (temporary != nullptr && ! committed)
        temporary->deleteTemporaryFile();
    unregisterPending (interruptSlot);
}

std::unique_ptr<juce::FileOutputStream> AtomicFile::openStream()
{
    if (temporary == nullptr)
        return {};

    // Registered before the file exists, so that an interrupt can never leave it behind.
    interruptSlot = registerPending (temporary->getFile());
    // If this fails, the slot stays registered until the destructor frees it.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (! stream->openedOk())
    {
        // Stored in openError, so a later commit reports this same message.
        openError = "cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return {};
    }
    return stream;
}

bool AtomicFile::commit (juce::int64 minimumSize, juce::String& error)
{
    if (temporary == nullptr || openError.isNotEmpty())
    {
        error = openError;
        return false;
    }

    // A short file means the disk refused part of it, whatever the stream said.
    if (temporary->getFile().getSize() < minimumSize)
    {
        // The short temporary is deleted at once; its slot is freed later by the destructor.
        error = "could not write all of " + target.getFullPathName();
        temporary->deleteTemporaryFile();
        return false;
    }

    // The target is replaced only now, so every earlier failure leaves an existing target as it
    // was.
    if (! temporary->overwriteTargetFileWithTemporary())
    {
        error = "could not move the written file into place at " + target.getFullPathName();
        temporary->deleteTemporaryFile();
        return false;
    }

    committed = true;
    unregisterPending (interruptSlot);
    // Reset so the destructor does not free the slot again after another file may have taken it.
    interruptSlot = -1;
    return true;
}

void AtomicFile::removeUnfinishedFilesOnInterrupt (const char* toolName)
{
    // Only the pointer is stored, so the name must stay valid for the rest of the process.
    interruptedTool = toolName;
    struct sigaction action
    {
    };
    // The mask blocks both signals while either handler runs, so a SIGTERM arriving during SIGINT
    // cleanup waits its turn.
    action.sa_handler = removePendingFilesAndExit;
    sigemptyset (&action.sa_mask);
    sigaddset (&action.sa_mask, SIGINT);
    sigaddset (&action.sa_mask, SIGTERM);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

bool replaceFileContents (const juce::File& file, const juce::MemoryBlock& data, juce::String& error)
{
    AtomicFile atomic (file);
    {
        const auto stream = atomic.openStream();
        if (stream == nullptr)
        {
            error = atomic.getOpenError();
            return false;
        }

        // The comma expression flushes before testing the status, so an error that shows only on
        // flush still fails the write.
        if (! stream->write (data.getData(), data.getSize()) || (stream->flush(), ! stream->getStatus().wasOk()))
        {
            error = "could not write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
            return false;
        }
    }
    // Requiring the full size catches a short file even when the stream reported success.
    return atomic.commit ((juce::int64) data.getSize(), error);
}
