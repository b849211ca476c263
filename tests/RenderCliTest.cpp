// quor-render end to end: the real binary, real files.

#include "support/CommandLine.h"
#include "support/RenderHarness.h"

#include "OfflineRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// This fixture runs the built quor-render binary as a child process and keeps every file it writes
// under the dir that test::ToolTest provides. Several tests count the files in that directory
// afterwards. They rely on it holding only what the test itself created.
class RenderCli : public test::ToolTest
{
protected:
    test::RunResult run (const juce::StringArray& arguments)
    {
        // QUOR_RENDER_EXE is the path of the binary; it runs with dir as its working directory and
        // gives back its exit code, stdout and stderr.
        return test::runCommand (QUOR_RENDER_EXE, arguments, dir);
    }

    // A type 1 file at 120 bpm, 480 ticks per beat: A4 on track 1 from beat 1 to beat 2,
    // E5 on track 2 from beat 1.5 to beat 3.
    juce::File writeMidiFile (const juce::String& name)
    {
        juce::MidiFile midi;
        // With 480 ticks per quarter and a tempo of 500000 microseconds per quarter, one tick is
        // 1/960 s. Tick 480 is 0.5 s, 720 is 0.75 s, 960 is 1.0 s and 1440 is 1.5 s.
        midi.setTicksPerQuarterNote (480);

        juce::MidiMessageSequence tempo, first, second;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        first.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 480);
        first.addEvent (juce::MidiMessage::noteOff (1, 69), 960);
        second.addEvent (juce::MidiMessage::noteOn (2, 76, 0.6f), 720);
        second.addEvent (juce::MidiMessage::noteOff (2, 76), 1440);
        // The tempo track comes first, and the two note tracks keep MIDI channels 1 and 2.
        midi.addTrack (tempo);
        midi.addTrack (first);
        midi.addTrack (second);

        const auto file = dir.getChildFile (name);
        juce::FileOutputStream stream (file);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE (stream.openedOk() && midi.writeTo (stream, 1));
        return file;
    }
};

// The header fields are kept apart from the decoded samples, so a test can check the stored format
// and bit depth, not only what the reader made of them.
struct Wav
{
    int format = 0, channels = 0, bits = 0;
    double sampleRate = 0;
    juce::AudioBuffer<float> samples;
};

Wav readWav (const juce::File& file)
{
    Wav wav;
    juce::MemoryBlock bytes;
    // An unreadable file gives a Wav with zero fields and no samples, so the calling test fails on
    // its checks instead of crashing.
    if (! file.loadFileAsData (bytes))
        return wav;

    // The header fields straight from the "fmt " chunk, wherever the writer put it.
    juce::MemoryInputStream header (bytes, false);
    // These 12 bytes are the RIFF header: the "RIFF" tag, the overall size and the "WAVE" tag.
    header.skipNextBytes (12);
    while (! header.isExhausted())
    {
        char id[4];
        header.read (id, 4);
        const auto size = (juce::uint32) header.readInt();
        // RIFF chunks are padded to an even length, so an odd size adds one byte; a chunk of 17
        // bytes is followed by the next one 18 bytes on.
        const auto next = header.getPosition() + size + (size & 1);
        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            // Format tag 3 means IEEE float samples in a WAV file; it is read as unsigned 16-bit.
            wav.format = (juce::uint16) header.readShort();
            wav.channels = header.readShort();
            wav.sampleRate = header.readInt();
            // These six bytes are the byte rate (4) and the block alignment (2), which lie between
            // the sample rate and the bits per sample.
            header.skipNextBytes (6);
            wav.bits = header.readShort();
        }
        // Every chunk, whether "fmt " or not, is skipped to its padded end, so the order of chunks
        // in the file does not matter.
        header.setPosition (next);
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader != nullptr)
    {
        wav.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&wav.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return wav;
}
} // namespace

TEST_F (RenderCli, RendersAMidiFileToAFloatWavOfTheRightLengthAndContent)
{
    const auto midi = writeMidiFile ("tiny.mid");
    const auto wavFile = dir.getChildFile ("tiny.wav");

    // These arguments request mono at 44100 Hz in blocks of 256, with half a second of tail and
    // two parameters set by ID.
    const auto result = run ({ "--midi",
                               midi.getFullPathName(),
                               "--out",
                               wavFile.getFullPathName(),
                               "--sample-rate",
                               "44100",
                               "--block",
                               "256",
                               "--channels",
                               "1",
                               "--tail",
                               "0.5",
                               "--set",
                               "algo=2",
                               "--set",
                               "op4_level=0.3",
                               "--quiet" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // With --quiet nothing goes to stderr, yet stdout must still name the file that was written.
    EXPECT_TRUE (result.err.isEmpty()) << result.err;
    EXPECT_TRUE (result.out.contains ("tiny.wav")) << result.out;

    const auto wav = readWav (wavFile);
    EXPECT_EQ (wav.format, 3) << "IEEE float";
    EXPECT_EQ (wav.bits, 32);
    EXPECT_EQ (wav.channels, 1);
    EXPECT_EQ (wav.sampleRate, 44100.0);
    // Last event (E5 off) at 1.5 s, plus 0.5 s of tail.
    ASSERT_EQ (wav.samples.getNumSamples(), 66150 + 22050);

    // Silence until the first note at 0.5 s, then sound.
    EXPECT_EQ (wav.samples.getMagnitude (0, 1, 22049), 0.0f);
    // Sample 22050 is 0.5 s at 44100 Hz, where the A4 from track 1 begins.
    EXPECT_GT (wav.samples.getMagnitude (0, 22050, 4410), 0.05f);

    // Bit for bit what the same settings render in-process.
    auto processor = test::makeProcessor ({ { "algo", 2 }, { "op4_level", 0.3 } }, 1);
    // These are the file's tick times converted to samples at 44100 Hz: 0.5, 0.75, 1.0 and 1.5 s.
    // Each event keeps the MIDI channel of its track.
    const std::vector<ScheduledEvent> events { { 22050, juce::MidiMessage::noteOn (1, 69, 0.8f) },
                                               { 33075, juce::MidiMessage::noteOn (2, 76, 0.6f) },
                                               { 44100, juce::MidiMessage::noteOff (1, 69) },
                                               { 66150, juce::MidiMessage::noteOff (2, 76) } };
    // The in-process render uses the same length, block size and rate as the tool, so identical
    // samples show the tool adds nothing of its own to the audio.
    EXPECT_TRUE (test::identical (wav.samples, test::render (*processor, events, 88200, 256, 44100.0)));
}

TEST_F (RenderCli, RendersTheDemoPhraseWithoutAMidiFile)
{
    const auto wavFile = dir.getChildFile ("demo.wav");
    // Without --midi the tool renders a built-in phrase, by default in stereo at 48000 Hz.
    const auto result = run ({ "--out", wavFile.getFullPathName(), "--tail", "1" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto wav = readWav (wavFile);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.sampleRate, 48000.0);
    EXPECT_GT (wav.samples.getNumSamples(), 48000 * 5);
    EXPECT_GT (wav.samples.getRMSLevel (0, 0, wav.samples.getNumSamples()), 0.01f);
    // The peak must stay below full scale.
    EXPECT_LT (wav.samples.getMagnitude (0, wav.samples.getNumSamples()), 1.0f);
    // stdout must report the peak of the render.
    EXPECT_TRUE (result.out.contains ("peak")) << result.out;
}

TEST_F (RenderCli, ListsEveryParameterWithItsDefaultTextAndThePrograms)
{
    const auto result = run ({ "--list" });
    ASSERT_EQ (result.exitCode, 0);

    juce::StringArray lines;
    lines.addLines (result.out.trim());
    ASSERT_EQ (lines.size(), 30 + 1 + 7) << result.out; // header and 29 parameters, a gap, header and 6 programs
    EXPECT_TRUE (lines[1].startsWith ("op1_ratio"));
    // The fourth parameter's default is shown as formatted text with its unit.
    EXPECT_TRUE (lines[4].contains ("500 ms")) << lines[4];
    EXPECT_TRUE (lines[25].startsWith ("algo") && lines[25].contains ("Chain"));
    EXPECT_TRUE (lines[29].startsWith ("volume") && lines[29].contains ("-10.0 dB"));
    EXPECT_TRUE (lines[31].startsWith ("PROGRAM"));
    EXPECT_TRUE (lines[32].startsWith ("0") && lines[32].endsWith ("E-Piano"));
    EXPECT_TRUE (lines[37].startsWith ("5") && lines[37].endsWith ("Additive Organ"));
}

TEST_F (RenderCli, ASavedStateRendersLikeTheSettingsThatMadeIt)
{
    const auto midi = writeMidiFile ("tune.mid");
    const auto state = dir.getChildFile ("s.bin"), first = dir.getChildFile ("first.wav"),
               second = dir.getChildFile ("second.wav");

    // This one run applies program 3 and glide 0.3, saves the resulting state and renders with it.
    const auto saved = run ({ "--midi",
                              midi.getFullPathName(),
                              "--program",
                              "3",
                              "--set",
                              "glide=0.3",
                              "--save-state",
                              state.getFullPathName(),
                              "--out",
                              first.getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.err;
    ASSERT_TRUE (state.existsAsFile());

    // Restoring the saved state alone must reproduce the first render exactly.
    const auto restored = run (
        { "--midi", midi.getFullPathName(), "--state", state.getFullPathName(), "--out", second.getFullPathName() });
    ASSERT_EQ (restored.exitCode, 0) << restored.err;
    EXPECT_TRUE (test::identical (readWav (first).samples, readWav (second).samples));

    // --program applies after --state and before --set: the program replaces the restored operators.
    const auto third = dir.getChildFile ("third.wav");
    ASSERT_EQ (run ({ "--midi",
                      midi.getFullPathName(),
                      "--state",
                      state.getFullPathName(),
                      "--program",
                      "0",
                      "--out",
                      third.getFullPathName() })
                   .exitCode,
               0);
    // A render that differed not at all would mean --program had been ignored after --state.
    EXPECT_FALSE (test::identical (readWav (first).samples, readWav (third).samples));
}

TEST_F (RenderCli, AStateThatCouldNotBeSavedAgainIsRefusedWithOneLine)
{
    // The last child's type "PARAM" becomes "PAR" and an overlong encoding of "2": readable to the
    // framework, but it would save it shorter than it read it.
    const auto a = dir.getChildFile ("a.bin"), b = dir.getChildFile ("b.bin");
    // The state is saved from program 0, with no tail, just to have a valid file to alter.
    ASSERT_EQ (run ({ "--program",
                      "0",
                      "--save-state",
                      a.getFullPathName(),
                      "--tail",
                      "0",
                      "--out",
                      dir.getChildFile ("x.wav").getFullPathName() })
                   .exitCode,
               0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (a.loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // The six-character literal keeps the trailing NUL in the search string, and rfind finds the
    // last occurrence in the file.
    const auto at = text.rfind (std::string ("PARAM\0", 6));
    ASSERT_NE (at, std::string::npos);
    const juce::uint8 overlong[] = { 'P', 'A', 'R', 0xc0, 0xb2 };
    // Five bytes are overwritten in place, so the file keeps its length and only the contents of
    // that child differ.
    std::memcpy (static_cast<char*> (bytes.getData()) + at, overlong, sizeof (overlong));
    ASSERT_TRUE (a.replaceWithData (bytes.getData(), bytes.getSize()));

    // Restoring the altered state and saving it again must fail before anything is written.
    const auto result = run ({ "--state",
                               a.getFullPathName(),
                               "--save-state",
                               b.getFullPathName(),
                               "--tail",
                               "0",
                               "--out",
                               dir.getChildFile ("y.wav").getFullPathName() });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.err.startsWith ("quor-render: ") && result.err.trimEnd().indexOfChar ('\n') < 0) << result.err;
    EXPECT_TRUE (result.err.contains ("is not a saved OXA QUOR state")) << result.err;
    // The refused state must not produce a new state file.
    EXPECT_FALSE (b.exists());
}

TEST_F (RenderCli, TheProgramsSoundDifferentAndNoneIsSilentOrStuck)
{
    std::vector<juce::AudioBuffer<float>> renders;
    for (int program = 0; program < 6; ++program)
    {
        const auto out = dir.getChildFile ("p" + juce::String (program) + ".wav");
        // Each program renders the built-in phrase with half a second of tail.
        ASSERT_EQ (
            run ({ "--program", juce::String (program), "--out", out.getFullPathName(), "--tail", "0.5" }).exitCode, 0);
        renders.push_back (readWav (out).samples);

        const auto& samples = renders.back();
        const auto range = samples.findMinMax (0, 0, samples.getNumSamples());
        EXPECT_GT (samples.getRMSLevel (0, 0, samples.getNumSamples()), 0.01f) << program;
        // Channel 0 must swing below -0.05 and above 0.05, so a render sitting at one value fails
        // even with a high RMS.
        EXPECT_LT (range.getStart(), -0.05f) << program;
        EXPECT_GT (range.getEnd(), 0.05f) << program;
    }

    // Every pair of programs, 15 pairs for six, must give different samples.
    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
            EXPECT_FALSE (test::identical (renders[a], renders[b])) << a << " and " << b;
}

TEST_F (RenderCli, HelpPrintsTheOptions)
{
    const auto result = run ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.out.contains ("--sample-rate"));
}

TEST_F (RenderCli, BadInputFailsWithOneLineAndLeavesNoFile)
{
    const auto midi = writeMidiFile ("good.mid");
    const auto garbage = dir.getChildFile ("garbage.mid");
    // The file begins with the right four-byte tag but nothing after it is valid.
    garbage.replaceWithText ("MThd this is not a MIDI file at all");
    const auto truncated = dir.getChildFile ("truncated.mid");
    {
        juce::MemoryBlock bytes;
        midi.loadFileAsData (bytes);
        // Half of a valid file gives a header that promises more data than the file holds.
        truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    }
    const auto empty = dir.getChildFile ("empty.mid");
    empty.create();
    const auto text = dir.getChildFile ("notes.txt");
    text.replaceWithText ("C4 E4 G4\n");
    const auto foreignTree = dir.getChildFile ("foreign.bin");
    {
        juce::FileOutputStream stream (foreignTree);
        // This file is a well-formed serialised ValueTree, but of a type other than the tool's
        // state.
        juce::ValueTree ("SOMETHING", { { "id", "x" } }).writeToStream (stream);
    }
    const auto out = dir.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    // Each case pairs bad arguments with a piece of text the single error line must contain. These
    // cover unknown options and parameters, values out of range or not numbers, missing files,
    // unreadable files and unwritable paths.
    const Case cases[] = {
        { { "--bogus" }, "unknown option" },
        { { "--set", "nonsense=1" }, "unknown parameter ID 'nonsense'" },
        { { "--set", "volume=loud" }, "not a number" },
        { { "--set", "volume" }, "ID=VALUE" },
        { { "--set", "volume=nan" }, "not a number" },
        { { "--block", "0" }, "--block" },
        { { "--block", "65537" }, "--block" },
        { { "--block", "12.5" }, "--block" },
        { { "--channels", "3" }, "--channels" },
        { { "--sample-rate", "-48000" }, "--sample-rate" },
        { { "--sample-rate", "fast" }, "--sample-rate" },
        { { "--tail", "-1" }, "--tail" },
        { { "--tail" }, "--tail" },
        { { "--midi", dir.getChildFile ("missing.mid").getFullPathName() }, "no such file" },
        { { "--midi", garbage.getFullPathName() }, "not a readable Standard MIDI File" },
        { { "--midi", truncated.getFullPathName() }, "not a readable Standard MIDI File" },
        { { "--midi", dir.getFullPathName() }, "MIDI" },
        { { "--program", "6" }, "program 6 does not exist" },
        { { "--program", "-1" }, "program -1 does not exist" },
        { { "--program", "two" }, "--program" },
        { { "--state", dir.getChildFile ("missing.bin").getFullPathName() }, "no such file" },
        { { "--state", garbage.getFullPathName() }, "is not a saved OXA QUOR state" },
        { { "--state", truncated.getFullPathName() }, "is not a saved OXA QUOR state" },
        { { "--state", foreignTree.getFullPathName() }, "is not a saved OXA QUOR state" },
        { { "--save-state", dir.getChildFile ("no/such/dir/s.bin").getFullPathName() }, "cannot write state file" },
        { { "--midi", empty.getFullPathName() }, "not a readable Standard MIDI File" },
        { { "--midi", text.getFullPathName() }, "not a readable Standard MIDI File" },
        { { "--state", empty.getFullPathName() }, "is not a saved OXA QUOR state" },
        { { "--sample-rate", "1e308" }, "--sample-rate" },
        { { "--sample-rate", "inf" }, "--sample-rate" },
        { { "--sample-rate", "384001" }, "--sample-rate" },
        { { "--sample-rate", "7999.9" }, "--sample-rate" },
        { { "--block", "1e9" }, "--block" },
        { { "--block", "-512" }, "--block" },
        { { "--tail", "1e300" }, "--tail" },
        { { "--tail", "inf" }, "--tail" },
        { { "--tail", "3600.5" }, "--tail" },
        { { "--channels", "0" }, "--channels" },
        { { "--channels", "-2" }, "--channels" },
        { { "--program", "99999999999" }, "--program" },
        { { "--program", "1.5" }, "--program" },
        { { "--set", "=3" }, "parameter ID" },
        { { "--set", "volume=1e999" }, "not a number" },
        { { "--save-state", "/proc/quor-state.bin" }, "cannot write state file" },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        // Every case also names the same output file, so a case that wrote output before failing
        // would show in the exists check below.
        arguments.addArray ({ "--out", out });
        const auto result = run (arguments);

        SCOPED_TRACE (arguments.joinIntoString (" "));
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.err.startsWith ("quor-render: ")) << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        // Surrounding whitespace is trimmed before looking for a newline, so the trailing newline
        // after the message is allowed.
        EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << "one line";
        EXPECT_FALSE (juce::File (out).exists());
    }

    // Outputs that cannot be written: a missing folder, a read-only one (/proc refuses new files
    // even to root), a folder in the file's place.
    for (const auto& target : { dir.getChildFile ("no/such/dir/x.wav").getFullPathName(),
                                juce::String ("/proc/quor-test.wav"),
                                dir.getFullPathName() })
    {
        // The three targets are a missing folder, /proc and the test directory itself in place of
        // a file.
        const auto unwritable = run ({ "--midi", midi.getFullPathName(), "--out", target });
        EXPECT_EQ (unwritable.exitCode, 1) << target;
        EXPECT_TRUE (unwritable.err.startsWith ("quor-render: ") && unwritable.err.contains ("cannot write"))
            << unwritable.err;
        EXPECT_EQ (unwritable.err.trim().indexOfChar ('\n'), -1) << "one line";
    }
}

TEST_F (RenderCli, ARenderThatFailsPartWayLeavesNoPartialFileAndTheOldOneAlone)
{
    // A file-size limit (ulimit -f, in 1024-byte blocks) hit part-way through a long render, as a
    // full disk would be: one line, exit 1, the earlier file as it was, no temporary file left.
    // (Without care the limit's signal ends the process and leaves the temporary file behind.)
    const auto out = dir.getChildFile ("song.wav");
    // The earlier content lets the test see whether the failed render replaced or truncated it.
    out.replaceWithText ("previous render");

    // ulimit -f counts 1024-byte blocks, so 200 caps each file at 204800 bytes, well short of 30 s
    // of tail. exec replaces the shell, so the reported exit code is the binary's own.
    const auto command = "ulimit -f 200; exec '" + juce::String (QUOR_RENDER_EXE) + "' --quiet --tail 30 --out '"
                         + out.getFullPathName() + "'";
    const auto result = test::runCommand ("/bin/bash", { "-c", command }, dir);

    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_TRUE (result.err.startsWith ("quor-render: ") && result.err.contains (out.getFullPathName())) << result.err;
    EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << "one line";
    EXPECT_EQ (out.loadFileAsString(), juce::String ("previous render"));
    // The ".*" pattern counts files whose names start with a dot, where the render's temporary
    // file appears; see the '.long*' search below.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file left behind";
}

TEST_F (RenderCli, AnInterruptedRenderLeavesNoTemporaryFileAndTheOldOneAlone)
{
    // SIGINT (Ctrl-C) and SIGTERM in the middle of a long render, once the temporary file has
    // grown: one line, the signal's own exit status, the earlier file as it was, nothing else.
    for (const juce::String signal : { "INT", "TERM" })
    {
        const auto out = dir.getChildFile ("long.wav");
        out.replaceWithText ("previous render");

        // The script starts the render in the background and polls up to 400 times, 0.05 s apart,
        // for a hidden file named after the output that exceeds 64 KiB. Then it sends the signal,
        // waits and prints the status.
        const auto command = "'" + juce::String (QUOR_RENDER_EXE) + "' --quiet --tail 3000 --out '"
                             + out.getFullPathName() + "' & " + "render=$!; for wait in $(seq 400); do [ -n \"$(find '"
                             + dir.getFullPathName() + "' -name '.long*' -size +64k)\" ] && break; sleep 0.05; done; "
                             + "kill -" + signal + " $render; wait $render; echo \"status $?\"";
        const auto result = test::runCommand ("/bin/bash", { "-c", command }, dir);

        // A shell reports death by a signal as 128 plus the signal number: 130 for SIGINT (2) and
        // 143 for SIGTERM (15).
        EXPECT_TRUE (result.out.contains (signal == "INT" ? "status 130" : "status 143"))
            << signal << ": " << result.out;
        EXPECT_TRUE (result.err.startsWith ("quor-render: ")) << result.err;
        EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << "one line: " << result.err;
        EXPECT_EQ (out.loadFileAsString(), juce::String ("previous render"));
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0)
            << signal << ": a temporary file left behind";
    }
}

TEST_F (RenderCli, AnUnknownRenderPathIsRefusedWithOneLine)
{
    const auto out = dir.getChildFile ("x.wav");
    // env sets QUOR_RENDER_PATH for the child alone. The error must name the bad value and list
    // the valid paths, among them "reference".
    const auto result = test::runCommand (
        "env", { "QUOR_RENDER_PATH=AVX9", QUOR_RENDER_EXE, "--tail", "0.1", "--out", out.getFullPathName() }, dir);
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.err.startsWith ("quor-render: QUOR_RENDER_PATH=AVX9 names no render path")) << result.err;
    EXPECT_TRUE (result.err.contains ("reference")) << "the paths there are: " << result.err;
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderCli, AFailedRenderLeavesAnExistingOutputFileAlone)
{
    const auto out = dir.getChildFile ("keep.wav");
    out.replaceWithText ("previous render");

    // The unknown parameter is found before any rendering starts.
    const auto result = run ({ "--out", out.getFullPathName(), "--set", "nonsense=1" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (out.loadFileAsString(), juce::String ("previous render"));
    // The only visible entry left in the directory is keep.wav.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file left behind";
}

TEST_F (RenderCli, RandomBytesAsAMidiFileAreRejectedCleanly)
{
    juce::Random random (1234);
    const auto out = dir.getChildFile ("fuzz.wav");

    for (int i = 0; i < 25; ++i)
    {
        juce::MemoryOutputStream bytes;
        bytes.write ("MThd", 4);
        // After the valid four-byte tag come at least 40 random bytes, from a fixed seed so each
        // run sees the same files.
        for (int b = 0; b < 40 + random.nextInt (400); ++b)
            bytes.writeByte ((char) random.nextInt (256));
        const auto file = dir.getChildFile ("fuzz.mid");
        file.replaceWithData (bytes.getData(), bytes.getDataSize());

        const auto result = run ({ "--midi", file.getFullPathName(), "--out", out.getFullPathName(), "--tail", "0" });
        // Any exit other than 0 or 1, such as a death by signal, fails this check.
        EXPECT_TRUE (result.exitCode == 0 || result.exitCode == 1) << "exit " << result.exitCode;
        if (result.exitCode == 1)
        {
            EXPECT_FALSE (out.exists());
        }
        // Deleting the output keeps a success in one iteration from hiding a partial file in the
        // next.
        out.deleteFile();
    }
}
