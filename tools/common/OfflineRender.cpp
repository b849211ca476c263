/*
 * Turns a MIDI sequence into events at whole samples, sets up a processor's output layout, program
 * and parameters, and then drives the processor offline block by block, handing each block's
 * output to a sink. scheduleEvents and renderLength decide where events land and how long the
 * render runs. applyProgramAndSettings resolves parameter IDs through findParameter. renderOffline
 * prepares the processor, feeds it the events, drops the latency samples, and releases the
 * processor once it stops.
 */
#include "OfflineRender.h"

#include "ParameterTable.h"

#include <cstring>

std::optional<std::vector<ScheduledEvent>> scheduleEvents (const juce::MidiMessageSequence& events, double sampleRate)
{
    std::vector<ScheduledEvent> scheduled;
    scheduled.reserve ((size_t) events.getNumEvents());

    for (const auto* holder : events)
    {
        const double position = holder->message.getTimeStamp() * sampleRate;

        // The negated test also rejects a NaN position, which fails both comparisons; 2.5 s at
        // 48000 Hz is sample 120000 and is accepted.
        if (! (position >= 0.0 && position < kLatestEventSample))
            return std::nullopt;

        // The vector keeps the sequence's order, and renderOffline walks it in that order, so it
        // relies on the sequence being sorted by time.
        scheduled.push_back ({ juce::roundToInt (position), holder->message });
    }

    return scheduled;
}

juce::int64 renderLength (const std::vector<ScheduledEvent>& events, double tailSeconds, double sampleRate)
{
    // An empty list renders only the tail; with the last event at sample 96000 and a 3 s tail at
    // 48000 Hz, the result is 240000 samples.
    const juce::int64 lastEvent = events.empty() ? 0 : events.back().sample;
    return lastEvent + juce::roundToInt (tailSeconds * sampleRate);
}

bool setOutputChannels (juce::AudioProcessor& processor, int numChannels)
{
    auto layout = processor.getBusesLayout();
    if (layout.outputBuses.isEmpty())
        return false;

    // Only the first output bus changes; setBusesLayout's result tells whether the processor
    // accepted the layout.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    return processor.setBusesLayout (layout);
}

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // This is a linear scan, one pass per lookup; parameters that are not ranged cannot match an
    // ID and are skipped.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;

    return nullptr;
}

std::vector<juce::RangedAudioParameter*> automatableParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> parameters;
    // Table IDs that the processor lacks are left out, so the result can be shorter than the
    // table.
    for (const auto& spec : Params::table())
        if (auto* parameter = findParameter (processor, spec.id))
            parameters.push_back (parameter);
    return parameters;
}

bool setPlainParameter (juce::AudioProcessor& processor, const juce::String& id, double value)
{
    auto* parameter = findParameter (processor, id);
    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));
    return true;
}

bool applyProgramAndSettings (juce::AudioProcessor& processor,
                              std::optional<int> program,
                              const std::vector<Setting>& settings,
                              juce::String& error)
{
    if (program)
    {
        if (*program < 0 || *program >= processor.getNumPrograms())
        {
            error = "program " + juce::String (*program) + " does not exist; programs are 0.."
                    + juce::String (processor.getNumPrograms() - 1);
            return false;
        }
        processor.setCurrentProgram (*program);
    }

    // Settings come after the program so they override it, and a later setting of the same ID
    // wins; the first unknown ID stops the loop with the earlier settings already applied.
    for (const auto& [id, value] : settings)
    {
        if (! setPlainParameter (processor, id, value))
        {
            error = "unknown parameter ID '" + id + "'";
            return false;
        }
    }

    return true;
}

bool renderOffline (juce::AudioProcessor& processor,
                    const std::vector<ScheduledEvent>& events,
                    juce::int64 totalSamples,
                    double sampleRate,
                    int blockSize,
                    const BlockSink& sink,
                    const ProgressCallback& progress)
{
    const int numChannels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // A processor with latency (an oversampled one) is rendered that much longer and its first
    // samples dropped: the output lines up with the events, as a host's compensation does it.
    int toSkip = processor.getLatencySamples();
    // Latency is read after prepareToPlay, since the processor may set it there; 1000 samples with
    // a latency of 32 render 1032.
    const juce::int64 renderedSamples = totalSamples + toSkip;

    size_t nextEvent = 0;
    bool completed = true;

    // Blocks start at multiples of blockSize from 0; 1032 samples in blocks of 512 run as 512, 512
    // and 8.
    for (juce::int64 start = 0; start < renderedSamples; start += blockSize)
    {
        const int length = static_cast<int> (std::min<juce::int64> (blockSize, renderedSamples - start));

        midi.clear();
        // Event positions are on the rendered timeline and are not shifted by the latency; the
        // skipping below is what aligns the output. Events at or past renderedSamples never reach
        // the processor.
        while (nextEvent < events.size() && events[nextEvent].sample < start + length)
        {
            const auto& event = events[nextEvent++];
            // An event whose sample lies behind start, which only an unsorted list can produce, is
            // dropped instead of being given a negative offset.
            if (event.sample >= start)
                midi.addEvent (event.message, static_cast<int> (event.sample - start));
        }

        // The last argument avoids reallocating, so shrinking to the short last block reuses the
        // same memory.
        buffer.setSize (numChannels, length, false, false, true);
        processor.processBlock (buffer, midi);

        // Latency can span several blocks: with a latency of 600 and blocks of 512, the whole
        // first block and 88 samples of the second are dropped. memmove handles the overlapping
        // shift of what remains to index 0.
        const int skipped = std::min (toSkip, length);
        toSkip -= skipped;
        if (skipped > 0)
            for (int channel = 0; channel < numChannels; ++channel)
                std::memmove (buffer.getWritePointer (channel),
                              buffer.getReadPointer (channel) + skipped,
                              sizeof (float) * (size_t) (length - skipped));

        // A block that is skipped entirely never reaches the sink, so the sink never gets zero
        // samples.
        if (length > skipped && ! sink (buffer, length - skipped))
        {
            completed = false;
            break;
        }

        if (progress)
            progress (static_cast<double> (start + length) / static_cast<double> (renderedSamples));
    }

    // The processor is released both when the render completes and when the sink stops it.
    processor.releaseResources();
    return completed;
}
