/*
 * Declares every quor-render option on a CommandLine whose targets are fields of parsed.options,
 * then parses the arguments. It adds the one check the option declarations cannot express, the
 * oversampling factor. The caller gets back the options, an error line, and the help or version
 * text when either was asked for.
 */
#include "RenderOptions.h"

#include "oversampling/Factors.h"

namespace
{
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 384000.0;
constexpr int kMaxBlockSize = 65536;
constexpr double kMaxTailSeconds = 3600.0;
} // namespace

ParsedOptions parseRenderOptions (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    ParsedOptions parsed;
    auto& options = parsed.options;
    // Set before parsing, so quor.wav in the working directory is the default output that --out
    // overrides.
    options.outFile = workingDirectory.getChildFile ("quor.wav");

    CommandLine commandLine ("quor-render",
                             "[options]",
                             "Renders a MIDI file (or a built-in demo phrase) through OXA QUOR into a WAV file.\n"
                             "QUOR_RENDER_PATH=reference|AVX3|AVX2|SCALAR in the environment forces a render path\n"
                             "(the same sound on every path; for measurements).");
    commandLine.file ("--midi",
                      "FILE",
                      "Standard MIDI File (type 0 or 1), all tracks merged;\nwithout it the built-in demo phrase",
                      options.midiFile);
    commandLine.file ("--out", "FILE", "output WAV, 32-bit float; default quor.wav", options.outFile);
    commandLine.number (
        "--sample-rate", "HZ", "8000..384000, default 48000", kMinSampleRate, kMaxSampleRate, options.sampleRate);
    commandLine.wholeNumber (
        "--block", "N", "host block size, 1..65536, default 512", 1, kMaxBlockSize, options.blockSize);
    commandLine.wholeNumber ("--channels", "1|2", "output layout, default 2", 1, 2, options.numChannels);
    commandLine.file ("--state", "FILE", "restore a saved state first", options.stateFile);
    // This option has no bounds, because which programs exist depends on the processor;
    // applyProgramAndSettings checks the number against its program count later.
    commandLine.wholeNumber ("--program", "N", "select factory program N (see --list), after --state", options.program);
    // Each --set is appended in command-line order, and applyProgramAndSettings applies them in
    // that order, after the program.
    commandLine.settings (
        "--set", "set parameter ID to the plain VALUE; repeatable, applied in order", options.settings);
    commandLine.file (
        "--save-state", "FILE", "write the state after all settings, before rendering", options.saveStateFile);
    commandLine.number ("--tail",
                        "SECONDS",
                        "audio rendered after the last MIDI event, 0..3600, default 3",
                        0.0,
                        kMaxTailSeconds,
                        options.tailSeconds);
    // This option is declared without bounds; the allowed factors are checked after parsing with
    // oversampling::isFactor, and an absent value means the option was not given.
    commandLine.wholeNumber ("--oversample",
                             "1|2|4|8",
                             "render the voices at that multiple of the rate (1, the default: as always)",
                             options.oversample);
    commandLine.flag ("--list", "print every parameter and program, then exit", options.listParameters);
    commandLine.flag ("--quiet", "no progress bar", options.quiet);

    parsed.error = commandLine.parse (arguments, workingDirectory);
    // The factor is checked only when parsing succeeded, so a parse error is never replaced;
    // --oversample 3 passes parse and fails here.
    if (parsed.error.isEmpty() && options.oversample && ! oversampling::isFactor (*options.oversample))
        parsed.error = "--oversample must be 1, 2, 4 or 8, not " + juce::String (*options.oversample);
    // When both --help and --version were given, the help text wins.
    if (commandLine.wantsHelp())
        parsed.message = commandLine.help();
    else if (commandLine.wantsVersion())
        parsed.message = commandLine.version() + "\n";
    return parsed;
}
