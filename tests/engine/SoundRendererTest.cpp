// Sounds rendered side by side, each lane with its own patch and output stage, against each
// sound rendered alone the reference way: one voice sample by sample into a cleared stereo
// buffer, the scalar output stage after it.

#include "engine/SoundRenderer.h"
#include "engine/DriveShaper.h"
#include "engine/OutputStage.h"
#include "engine/RenderPath.h"
#include "engine/VectorKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Compares the stored bits rather than using ==, so -0 and +0 count as different and a NaN can
// equal itself.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Each field is drawn over a set range. Ratios run from 0.25 to 15.99 in steps of 0.01, and notes
// from 24 to 103. About one release in six is -1, which no sample index ever equals, so that note
// is held for the whole render; any other release falls on a sample inside the length.
engine::Sound randomSound (juce::Random& random, std::int64_t length)
{
    engine::Sound sound;
    auto& v = sound.voice;
    for (size_t o = 0; o < engine::kNumOperators; ++o)
    {
        v.ratio[o] = 0.25f + 0.01f * (float) random.nextInt (1576);
        v.level[o] = random.nextInt (6) == 0 ? 0.0f : random.nextFloat();
        v.envelopes[o] = { random.nextInt (4) == 0 ? 0.0f : 0.05f * random.nextFloat(),
                           0.2f * random.nextFloat(),
                           random.nextInt (4) == 0 ? 0.0f : random.nextFloat(),
                           0.1f * random.nextFloat() };
    }
    v.algorithm = random.nextInt (engine::kNumAlgorithms);
    v.feedback = random.nextBool() ? 0.0f : random.nextFloat();
    v.glide = random.nextBool() ? 0.0f : random.nextFloat();
    sound.drive = random.nextInt (5) == 0 ? 0.0f : random.nextFloat();
    sound.volumeDb = -30.0f + 36.0f * random.nextFloat();
    sound.note = 24 + random.nextInt (80);
    sound.velocity = (float) (1 + random.nextInt (127)) * (1.0f / 127.0f);
    // The wheel stays at its centre value of 8192 three times in four, and otherwise takes any
    // value from 0 to 16383.
    sound.wheel = random.nextInt (4) == 0 ? random.nextInt (16384) : 8192;
    sound.release = random.nextInt (6) == 0 ? -1 : (std::int64_t) random.nextInt ((int) length);
    return sound;
}

// The sound alone, as the plug-in renders it: the reference voice adding into a cleared stereo
// buffer (released at its sample), then the output stage, block by block.
std::vector<float> renderAlone (const engine::Sound& sound, double sampleRate, int length, int block)
{
    // Only lane 0 is used. It is prepared at the case's rate before the note starts.
    engine::VoiceBank bank;
    bank.prepare (0, sampleRate);
    bank.startNote (0, sound.note, sound.velocity, sound.wheel, sound.voice);
    engine::OutputStage stage;
    stage.prepare (sampleRate);
    std::vector<float> out ((size_t) length);
    juce::AudioBuffer<float> buffer (2, block);
    std::vector<float> voice ((size_t) block);
    // The last block is shorter when the length is not a multiple of the block size. For example,
    // with length 6000 and block 700 there are eight blocks of 700, then one with n = 400.
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        buffer.clear();
        for (int i = 0; i < n; ++i)
        {
            // The release is checked before the sample is rendered, so the release sample is
            // already rendered released.
            if (start + i == sound.release)
                bank.stopNote (0, true);
            // Once the carriers are idle the voice is no longer asked for samples. Those samples
            // stay zero, but the output stage still runs over them.
            if (! bank.carriersIdle (0, sound.voice.algorithm))
            {
                float sample;
                // The voice is rendered one sample at a time. Its value is added unchanged to both
                // channels.
                bank.renderLane (0, &sample, 1);
                for (int c = 0; c < 2; ++c)
                    buffer.getWritePointer (c)[i] += sample;
            }
        }
        // The stage sees blocks of the random size, so each lane's result must not depend on how
        // its stage's input is split.
        stage.process (buffer, n, 2, sound.drive, sound.volumeDb);
        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (start + i)] = buffer.getSample (0, i);
            // Both channels get the same input, so the stage must leave them bit-identical.
            EXPECT_TRUE (sameBits (buffer.getSample (1, i), buffer.getSample (0, i)));
        }
    }
    return out;
}
} // namespace

TEST (SoundRenderer, EveryLaneSoundsAsItsSoundRenderedAloneTheReferenceWay)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::Random random (2024);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int length = 6000;

    std::vector<std::pair<engine::Sound, double>> cases;
    std::vector<std::vector<float>> expected;
    // Every expected output is made on the reference path before any vector path is forced.
    engine::setRenderPath (engine::RenderPath::reference);
    for (int round = 0; round < 3; ++round)
    {
        const double rate = rates[round];
        for (int i = 0; i < engine::kMaxVoices; ++i)
        {
            cases.push_back ({ randomSound (random, length), rate });
            // The block size is drawn afresh for each sound, from 1 to 700.
            expected.push_back (renderAlone (cases.back().first, rate, length, 1 + random.nextInt (700)));
        }
    }

    std::vector<std::string> paths { "reference" };
    for (const auto& target : engine::vectorTargets())
        paths.push_back (target.name);

    engine::SoundRenderer renderer;
    for (const auto& path : paths)
    {
        ASSERT_TRUE (engine::forceRenderPath (path));
        for (int round = 0; round < 3; ++round)
        {
            // The last round, at 96000, renders only its first five sounds.
            const int count = round == 2 ? 5 : engine::kMaxVoices; // a part of the lanes too
            std::vector<engine::Sound> sounds;
            // Every output starts at 99, so a sample the renderer never writes fails the
            // comparison.
            std::vector<std::vector<float>> outputs ((size_t) count, std::vector<float> ((size_t) length, 99.0f));
            std::vector<float*> pointers;
            for (int i = 0; i < count; ++i)
            {
                // The index round * kMaxVoices + i picks the same sound that was rendered alone at
                // this round's rate.
                sounds.push_back (cases[(size_t) (round * engine::kMaxVoices + i)].first);
                pointers.push_back (outputs[(size_t) i].data());
            }
            // One renderer serves every path and round, so no state may carry over from one render
            // to the next.
            renderer.render (sounds.data(), count, rates[round], pointers.data(), length);

            for (int i = 0; i < count; ++i)
                for (int n = 0; n < length; ++n)
                {
                    const float want = expected[(size_t) (round * engine::kMaxVoices + i)][(size_t) n];
                    ASSERT_TRUE (sameBits (outputs[(size_t) i][(size_t) n], want))
                        << path << ", rate " << rates[round] << ", sound " << i << ", sample " << n << ": "
                        << outputs[(size_t) i][(size_t) n] << " where alone it is " << want;
                }
        }
    }
    engine::resetRenderPath();
}
