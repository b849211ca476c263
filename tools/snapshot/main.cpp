// quor-snapshot: paints the plug-in's editor into a PNG, without a window or a display.

#include "AtomicFile.h"
#include "CommandLine.h"
#include "OfflineRender.h"

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
// Fixed render settings for --notes: 48 kHz, in blocks of 512 samples.
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kMessageLoopMs = 250; // several meter ticks

// Filled in by the command line. outFile stays a default File when --out is absent, which main
// refuses.
struct SnapshotOptions
{
    juce::File outFile;
    std::optional<int> program;
    std::vector<Setting> settings;
    std::vector<int> notes;
};

int failWith (const juce::String& message)
{
    std::cerr << "quor-snapshot: " << message.toStdString() << std::endl;
    return 1;
}

// The notes of "--notes 60,64,67".
juce::String parseNotes (const juce::String& value, std::vector<int>& notes)
{
    // Returns empty on success, or a message that quotes the whole value. For "60,128", 60 has
    // already been pushed into notes when 128 is refused.
    for (const auto& token : juce::StringArray::fromTokens (value, ",", {}))
    {
        const auto note = parseWholeNumber (token);
        if (! note || *note < 0 || *note > 127)
            return "--notes needs MIDI note numbers 0..127 separated by commas, not '" + value + "'";
        notes.push_back (*note);
    }
    return {};
}

// Holds the notes on the editor's own keyboard state and renders a moment of audio, so the
// keyboard shows the keys down and the meter has a level to show.
void playNotes (QuorProcessor& processor, const std::vector<int>& notes)
{
    // The notes are held on channel 1 at velocity 0.8 and never released here, so they stay down
    // for the snapshot.
    for (const int note : notes)
        processor.keyboardState.noteOn (1, note, 0.8f);

    // Renders 20 blocks with an empty event list: 10240 samples, about 0.21 s at 48 kHz. The
    // output callback discards the audio and returns true for each block.
    renderOffline (processor, {}, 20 * kBlockSize, kSampleRate, kBlockSize, [] (const auto&, int) { return true; });
}

// Lets the editor's and the meter's timers run for a while.
void runMessageLoop (int milliseconds)
{
    // A one-shot timer: its first callback stops both itself and the dispatch loop, so
    // runDispatchLoop returns after about the given time.
    struct Stop final : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    } stop;

    stop.startTimer (milliseconds);
    juce::MessageManager::getInstance()->runDispatchLoop();
}

int run (const SnapshotOptions& options)
{
    QuorProcessor processor;

    juce::String error;
    // The program and then the settings are applied before the editor is created.
    if (! applyProgramAndSettings (processor, options.program, options.settings, error))
        return failWith (error);

    if (! options.notes.empty())
        playNotes (processor, options.notes);

    // The editor is created after the notes are played, and the message loop runs only when there
    // are notes for it to show.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (! options.notes.empty())
        runMessageLoop (kMessageLoopMs);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The processor is told before the editor is destroyed; by then the image has already been
    // captured.
    processor.editorBeingDeleted (editor.get()); // as a host's wrapper does
    editor.reset();

    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return failWith ("cannot encode the picture as PNG");
    // The PNG bytes go through the same replaceFileContents as the state files, and error carries
    // the reason when that fails.
    if (! replaceFileContents (options.outFile, png.getMemoryBlock(), error))
        return failWith (error);

    std::cout << options.outFile.getFullPathName().toStdString() << ": " << image.getWidth() << " x "
              << image.getHeight() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The same fonts on every machine, so snapshots are reproducible; a caller may pin others.
    setenv ("JUCE_FONT_PATH", QUOR_FONT_DIR, 0);
    AtomicFile::removeUnfinishedFilesOnInterrupt ("quor-snapshot");

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    SnapshotOptions options;
    CommandLine commandLine ("quor-snapshot",
                             "--out FILE.png [options]",
                             "Paints the 960 x 640 editor into a PNG, without a window or a display. Settings\n"
                             "apply first (the program, then the sets).");
    commandLine.file ("--out", "FILE.png", "the picture to write (required)", options.outFile);
    commandLine.wholeNumber ("--program", "N", "select factory program N first", options.program);
    commandLine.settings (
        "--set", "set parameter ID to the plain VALUE; repeatable, applied in order", options.settings);
    commandLine.custom ("--notes",
                        "60,64,67",
                        "hold these keys and render a moment of audio, so the keyboard\nand the meter show them",
                        [&options] (const juce::String& value) { return parseNotes (value, options.notes); });

    // parse fills options as it reads the arguments. A parse error is checked before help, so a
    // bad argument fails even when --help is given.
    if (const auto error = commandLine.parse (arguments, juce::File::getCurrentWorkingDirectory()); error.isNotEmpty())
        return failWith (error);
    if (commandLine.wantsHelp() || commandLine.wantsVersion())
    {
        std::cout << (commandLine.wantsHelp() ? commandLine.help() : commandLine.version() + "\n").toStdString();
        return 0;
    }
    // Comparing with a default File detects that --out was never given.
    if (options.outFile == juce::File())
        return failWith ("--out FILE.png is required");

    // JUCE's GUI support starts only after the arguments are accepted, so --help, --version and
    // argument errors need none of it.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
