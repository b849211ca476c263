// quor-snapshot: paints the plug-in's editor into a PNG, without a window or a display.
//
//   quor-snapshot --out FILE.png [--program N] [--set ID=VALUE]... [--notes 60,64,67]

#include "OfflineRender.h"
#include "RenderOptions.h"
#include "StateFile.h"

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kMessageLoopMs = 250; // several meter ticks

struct SnapshotOptions
{
    juce::File outFile;
    std::optional<int> program;
    std::vector<std::pair<juce::String, double>> settings;
    std::vector<int> notes;
};

int failWith (const juce::String& message)
{
    std::cerr << "quor-snapshot: " << message.toStdString() << std::endl;
    return 1;
}

juce::String usage()
{
    return "usage: quor-snapshot --out FILE.png [--program N] [--set ID=VALUE]... [--notes 60,64,67]\n"
           "  paints the 960 x 640 editor into a PNG; settings apply first (program, then the sets);\n"
           "  --notes holds those keys and renders a moment of audio so the keyboard and meter show it\n";
}

bool parse (const juce::StringArray& arguments, SnapshotOptions& options, juce::String& error)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& name = arguments[i];
        if (i + 1 >= arguments.size())
        {
            error = "unknown option or missing value: '" + name + "'";
            return false;
        }
        const auto value = arguments[++i];

        if (name == "--out")
        {
            options.outFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (name == "--program")
        {
            options.program = parseWholeNumber (value);
            if (! options.program)
            {
                error = "--program needs a program number, not '" + value + "'";
                return false;
            }
        }
        else if (name == "--set")
        {
            const auto number = parseNumber (value.fromFirstOccurrenceOf ("=", false, false));
            if (! value.containsChar ('=') || ! number)
            {
                error = "--set needs ID=VALUE with a number, not '" + value + "'";
                return false;
            }
            options.settings.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(), *number);
        }
        else if (name == "--notes")
        {
            for (const auto& token : juce::StringArray::fromTokens (value, ",", {}))
            {
                const auto note = parseWholeNumber (token);
                if (! note || *note < 0 || *note > 127)
                {
                    error = "--notes needs MIDI note numbers 0..127 separated by commas, not '" + value + "'";
                    return false;
                }
                options.notes.push_back (*note);
            }
        }
        else
        {
            error = "unknown option '" + name + "'";
            return false;
        }
    }

    if (options.outFile == juce::File())
    {
        error = "--out FILE.png is required";
        return false;
    }
    return true;
}

// Holds the notes on the editor's own keyboard state and renders a moment of audio, so the
// keyboard shows the keys down and the meter has a level to show.
void playNotes (QuorProcessor& processor, const std::vector<int>& notes)
{
    processor.prepareToPlay (kSampleRate, kBlockSize);
    for (const int note : notes)
        processor.keyboardState.noteOn (1, note, 0.8f);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), kBlockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
        processor.processBlock (buffer, midi);
}

// Lets the editor's and the meter's timers run for a while.
void runMessageLoop (int milliseconds)
{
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
    if (! applyProgramAndSettings (processor, options.program, options.settings, error))
        return failWith (error);

    if (! options.notes.empty())
        playNotes (processor, options.notes);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (! options.notes.empty())
        runMessageLoop (kMessageLoopMs);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted (editor.get()); // as a host's wrapper does
    editor.reset();

    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png)
        || ! replaceFileContents (options.outFile, png.getMemoryBlock()))
        return failWith ("cannot write " + options.outFile.getFullPathName());

    std::cout << options.outFile.getFullPathName().toStdString() << ": " << image.getWidth() << " x "
              << image.getHeight() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The same fonts on every machine, so snapshots are reproducible; a caller may pin others.
    setenv ("JUCE_FONT_PATH", QUOR_FONT_DIR, 0);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    SnapshotOptions options;
    juce::String error;
    if (arguments.contains ("--help"))
    {
        std::cout << usage().toStdString();
        return 0;
    }
    if (! parse (arguments, options, error))
        return failWith (error);

    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
