/*
 * Streams float audio blocks into a WAV writer that sits on an AtomicFile's stream, then commits
 * that file, while LevelMeter accumulates peak and RMS alongside. The calls go in order: the
 * constructor opens the stream and the writer, write appends blocks, and finish flushes, closes
 * and commits. If opening fails, write returns false and finish reports openError.
 */
#include "WavFileSink.h"

#include <cmath>

WavFileSink::WavFileSink (const juce::File& targetFile, double sampleRate, int channels)
    : target (targetFile), file (targetFile), numChannels (channels)
{
    auto output = file.openStream();
    if (output == nullptr)
    {
        openError = file.getOpenError();
        return;
    }

    // The raw pointer is kept for status checks. Ownership passes to the writer only once
    // createWriterFor succeeds; otherwise the unique_ptr output still deletes the stream on
    // return.
    stream = output.get();
    writer.reset (juce::WavAudioFormat().createWriterFor (
        output.get(), sampleRate, static_cast<unsigned int> (numChannels), 32, {}, 0));
    if (writer == nullptr)
    {
        stream = nullptr;
        openError =
            "cannot write a " + juce::String (numChannels) + "-channel WAV at " + juce::String (sampleRate) + " Hz";
        return;
    }

    output.release(); // the writer owns the stream now
}

WavFileSink::~WavFileSink()
{
    writer.reset(); // closes the stream before the temporary file is deleted
}

bool WavFileSink::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
        return false;

    framesWritten += numSamples;
    // The stream's status is checked after every block, so a failed write of the underlying file
    // shows up at once.
    return stream->getStatus().wasOk();
}

juce::String WavFileSink::getWriteError() const
{
    const auto reason = stream != nullptr ? stream->getStatus().getErrorMessage() : juce::String();
    return "could not write " + target.getFullPathName() + (reason.isNotEmpty() ? ": " + reason : juce::String());
}

bool WavFileSink::finish (juce::String& error)
{
    if (writer == nullptr)
    {
        error = openError;
        return false;
    }

    const bool flushed = writer->flush() && stream->getStatus().wasOk();
    if (! flushed)
    {
        error = getWriteError();
        writer.reset();
        return false;
    }
    writer.reset(); // rewrites the header with the final sizes and closes the file

    // The byte count of the sample data: for example, 48000 frames in stereo give 48000 × 2 × 4 =
    // 384000 bytes, handed to commit with the error out-parameter.
    const juce::int64 dataBytes = framesWritten * numChannels * static_cast<juce::int64> (sizeof (float));
    return file.commit (dataBytes, error);
}

void LevelMeter::add (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const float* samples = block.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            peakLevel = std::max (peakLevel, std::fabs (samples[i]));
            sumOfSquares += static_cast<double> (samples[i]) * samples[i];
        }
        // The count grows once per channel, so the RMS averages over every sample of every
        // channel: two channels of 512 samples add 1024.
        count += numSamples;
    }
}

double LevelMeter::rms() const
{
    return count > 0 ? std::sqrt (sumOfSquares / static_cast<double> (count)) : 0.0;
}
