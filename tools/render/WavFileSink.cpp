#include "WavFileSink.h"

#include <cmath>

WavFileSink::WavFileSink (const juce::File& targetFile, double sampleRate, int channels)
    : target (targetFile), numChannels (channels)
{
    const auto directory = target.getParentDirectory();
    if (target.isDirectory())
    {
        openError = "cannot write " + target.getFullPathName() + ": it is a directory";
        return;
    }
    if (! directory.isDirectory())
    {
        openError = "cannot write " + target.getFullPathName() + ": no directory " + directory.getFullPathName();
        return;
    }

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto output = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (! output->openedOk())
    {
        openError = "cannot write " + target.getFullPathName() + ": " + output->getStatus().getErrorMessage();
        return;
    }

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

    // Header plus data; a short file means the disk refused part of it.
    const juce::int64 dataBytes = framesWritten * numChannels * static_cast<juce::int64> (sizeof (float));
    if (temporary->getFile().getSize() < dataBytes)
    {
        error = "could not write all of " + target.getFullPathName();
        return false;
    }

    if (! temporary->overwriteTargetFileWithTemporary())
    {
        error = "could not move the rendered file into place at " + target.getFullPathName();
        return false;
    }

    return true;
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
        count += numSamples;
    }
}

double LevelMeter::rms() const
{
    return count > 0 ? std::sqrt (sumOfSquares / static_cast<double> (count)) : 0.0;
}
