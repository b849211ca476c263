// quor-render: renders a MIDI file (or the built-in demo phrase) through OXA QUOR into a WAV file.

#include "DemoPhrase.h"
#include "MidiInput.h"
#include "OfflineRender.h"
#include "ParameterListing.h"
#include "ProgressBar.h"
#include "RenderOptions.h"
#include "RenderPathOption.h"
#include "StateFile.h"
#include "WavFileSink.h"

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <iostream>

namespace
{
// Prints the message with the tool's prefix to stderr and returns exit status 1, so callers can
// return its result directly.
int failWith (const juce::String& message)
{
    std::cerr << "quor-render: " << message.toStdString() << std::endl;
    return 1;
}

juce::String decibels (double level)
{
    // A level of 0 (silence) prints "-inf dBFS" rather than a number; otherwise one decimal is
    // shown, so a peak of 0.5 gives -6.0 dBFS.
    return level > 0.0 ? juce::String (juce::Decibels::gainToDecibels (level, -1000.0), 1) + " dBFS" : "-inf dBFS";
}

int run (const RenderOptions& options)
{
    juce::MidiMessageSequence events;
    if (options.midiFile)
    {
        juce::String error;
        if (! loadMidiFile (*options.midiFile, events, error))
            return failWith (error);
    }
    else
    {
        events = makeDemoPhrase();
    }

    // Schedules the events for the render's sample rate; an empty result means the file is too
    // long to render at that rate.
    const auto scheduled = scheduleEvents (events, options.sampleRate);
    if (! scheduled)
        return failWith ("the MIDI file is too long to render at " + juce::String (options.sampleRate) + " Hz");

    QuorProcessor processor;

    if (! setOutputChannels (processor, options.numChannels))
        return failWith ("the synth refused a " + juce::String (options.numChannels) + "-channel output");

    juce::String error;
    if (options.stateFile)
    {
        juce::MemoryBlock state;
        if (! readStateFile (*options.stateFile, state, error))
            return failWith (error);
        // The state is restored first, so --program, the --set values and --oversample below
        // override what it holds.
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    if (! applyProgramAndSettings (processor, options.program, options.settings, error))
        return failWith (error + " (see --list)");
    if (options.oversample)
        processor.setOversampling (*options.oversample);

    // The saved state captures every setting above, and it is written before the WAV is opened, so
    // it exists even if the render later fails.
    if (options.saveStateFile)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (! writeStateFile (*options.saveStateFile, state, error))
            return failWith (error);
    }

    // The sink is opened only after every settings step, so a refused state or setting never
    // creates an output file.
    WavFileSink sink (options.outFile, options.sampleRate, options.numChannels);
    if (sink.getOpenError().isNotEmpty())
        return failWith (sink.getOpenError());

    const auto totalSamples = renderLength (*scheduled, options.tailSeconds, options.sampleRate);
    ProgressBar progress (options.quiet);
    LevelMeter levels;

    // Each block goes through the meter and then to the sink, and the sink's result is returned to
    // renderOffline; progress receives the finished fraction.
    const bool rendered = renderOffline (
        processor,
        *scheduled,
        totalSamples,
        options.sampleRate,
        options.blockSize,
        [&] (const juce::AudioBuffer<float>& block, int numSamples)
        {
            levels.add (block, numSamples);
            return sink.write (block, numSamples);
        },
        [&] (double fraction) { progress.update (fraction); });
    // Ends the progress display before any error or the summary line is printed.
    progress.finish();

    // If the render fails, finish is not called; an empty error then falls back to the sink's
    // write error.
    if (! rendered || ! sink.finish (error))
        return failWith (error.isNotEmpty() ? error : sink.getWriteError());

    // The duration comes from the sample count: for example, 144000 samples at 48000 Hz print
    // "3.00 s".
    std::cout << options.outFile.getFullPathName().toStdString() << ": "
              << juce::String (static_cast<double> (totalSamples) / options.sampleRate, 2).toStdString() << " s, "
              << juce::String (options.sampleRate, 0).toStdString() << " Hz, " << options.numChannels << " ch, peak "
              << decibels (levels.peak()).toStdString() << ", RMS " << decibels (levels.rms()).toStdString()
              << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // A write beyond a file-size limit fails with an error we report, instead of killing the
    // process before it can remove its temporary file; an interrupt removes it too.
    std::signal (SIGXFSZ, SIG_IGN);
    AtomicFile::removeUnfinishedFilesOnInterrupt ("quor-render");

    // JUCE is initialised before the arguments are parsed and before any processor exists.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // The checks run in this order: a parse error, then the --help or --version text, then the
    // render path from the environment, then --list. Only after all of them does a render start.
    const auto parsed = parseRenderOptions (arguments, juce::File::getCurrentWorkingDirectory());
    if (parsed.error.isNotEmpty())
        return failWith (parsed.error);

    if (parsed.message.isNotEmpty())
    {
        std::cout << parsed.message.toStdString();
        return 0;
    }

    if (const auto error = forceRenderPathFromEnvironment(); error.isNotEmpty())
        return failWith (error);

    if (parsed.options.listParameters)
    {
        QuorProcessor processor;
        // --list builds a processor only to describe its parameters and programs; nothing is
        // rendered or written.
        std::cout << describeParameters (processor).toStdString() << "\n" << describePrograms (processor).toStdString();
        return 0;
    }

    return run (parsed.options);
}
