/*
 * Builds the factory program bank once from a compact table. Each row names a preset and gives
 * every operator's six settings plus the global algorithm, feedback and drive; getFactoryPresets
 * expands the rows into pairs of parameter ID and plain value. The vector's order is the program
 * order that the processor indexes and the editor's preset box lists. The processor converts each
 * value through its parameter's range when applying it, and parameters a preset never names, such
 * as glide and volume, keep their current values.
 */
#include "Presets.h"

#include "ParameterTable.h"

namespace Presets
{
namespace
{
    // Appends operator (index + 1)'s six settings, in layout order.
    void op (std::vector<std::pair<juce::String, float>>& values,
             int index,
             float ratio,
             float level,
             float atk,
             float dec,
             float sus,
             float rel)
    {
        // The order matches the editor's operator cells: ratio, level, attack, decay, sustain,
        // release.
        values.emplace_back (Params::operatorID (index, Params::kRatio), ratio);
        values.emplace_back (Params::operatorID (index, Params::kLevel), level);
        values.emplace_back (Params::operatorID (index, Params::kAttack), atk);
        values.emplace_back (Params::operatorID (index, Params::kDecay), dec);
        values.emplace_back (Params::operatorID (index, Params::kSustain), sus);
        values.emplace_back (Params::operatorID (index, Params::kRelease), rel);
    }

    struct OperatorRow
    {
        float ratio, level, atk, dec, sus, rel;
    };

    struct PresetRow
    {
        const char* name;
        OperatorRow ops[engine::kNumOperators];
        float algo;
        float feedback; // negative: the preset leaves "feedback" alone
        float drive;
    };

    // Compared exactly when the bank is built: only a feedback equal to this value is left out, so
    // rows meant to leave feedback alone use this constant.
    constexpr float kLeaveAlone = -1.0f;

    // clang-format off
    const PresetRow kBank[] = {
        { "E-Piano", { { 1.0f, 0.9f, 0.002f, 1.2f, 0.0f, 0.4f },
                       { 1.0f, 0.45f, 0.002f, 0.5f, 0.0f, 0.3f },
                       { 14.0f, 0.6f, 0.002f, 0.12f, 0.0f, 0.2f },
                       { 1.0f, 0.3f, 0.002f, 0.1f, 0.0f, 0.2f } }, 1.0f, kLeaveAlone, 0.12f },
        { "FM Bell", { { 1.0f, 0.9f, 0.001f, 2.5f, 0.0f, 2.0f },
                       { 3.5f, 0.7f, 0.001f, 2.0f, 0.0f, 1.5f },
                       { 1.0f, 0.0f, 0.01f, 1.0f, 0.0f, 1.0f },
                       { 7.0f, 0.4f, 0.001f, 1.5f, 0.0f, 1.0f } }, 0.0f, kLeaveAlone, 0.08f },
        { "FM Bass", { { 1.0f, 0.95f, 0.002f, 0.4f, 0.6f, 0.15f },
                       { 1.0f, 0.55f, 0.002f, 0.25f, 0.2f, 0.15f },
                       { 2.0f, 0.0f, 0.01f, 0.3f, 0.0f, 0.2f },
                       { 1.0f, 0.0f, 0.01f, 0.3f, 0.0f, 0.2f } }, 0.0f, kLeaveAlone, 0.3f },
        { "Glass Pad", { { 1.0f, 0.8f, 0.6f, 1.5f, 0.8f, 1.8f },
                         { 2.0f, 0.35f, 0.8f, 1.5f, 0.6f, 1.8f },
                         { 3.0f, 0.5f, 0.9f, 1.5f, 0.7f, 2.0f },
                         { 4.0f, 0.25f, 1.0f, 1.5f, 0.5f, 2.0f } }, 4.0f, kLeaveAlone, 0.1f },
        { "Metallic Stab", { { 1.0f, 0.9f, 0.001f, 0.5f, 0.0f, 0.3f },
                             { 1.41f, 0.7f, 0.001f, 0.4f, 0.0f, 0.3f },
                             { 3.14f, 0.6f, 0.001f, 0.35f, 0.0f, 0.25f },
                             { 5.0f, 0.5f, 0.001f, 0.3f, 0.0f, 0.2f } }, 2.0f, 0.3f, 0.2f },
        { "Additive Organ", { { 1.0f, 0.7f, 0.005f, 0.5f, 1.0f, 0.2f },
                              { 2.0f, 0.5f, 0.005f, 0.5f, 1.0f, 0.2f },
                              { 3.0f, 0.35f, 0.005f, 0.5f, 1.0f, 0.2f },
                              { 4.0f, 0.25f, 0.005f, 0.5f, 1.0f, 0.2f } }, 5.0f, kLeaveAlone, 0.1f },
    };
    // clang-format on
} // namespace

const std::vector<Preset>& getFactoryPresets()
{
    // Built on the first call and kept for the program's life. The language runs this
    // initialisation once even if several threads call at the same time, and every later call
    // returns the same vector.
    static const std::vector<Preset> presets = []
    {
        std::vector<Preset> bank;

        for (const auto& row : kBank)
        {
            // The name is copied from the row, and the values start empty and are appended in a
            // fixed order: operators, algo, feedback unless marked, then drive.
            Preset preset { row.name, {} };

            for (int index = 0; index < engine::kNumOperators; ++index)
            {
                // The same index picks the table entry and the parameter IDs, so row entry 0 lands
                // on the first operator's parameters.
                const auto& o = row.ops[index];
                op (preset.values, index, o.ratio, o.level, o.atk, o.dec, o.sus, o.rel);
            }

            preset.values.emplace_back (Params::kAlgo, row.algo);
            // Of the six rows, only Metallic Stab names a feedback value, so only its program
            // changes feedback.
            if (row.feedback != kLeaveAlone)
                preset.values.emplace_back (Params::kFeedback, row.feedback);
            preset.values.emplace_back (Params::kDrive, row.drive);

            bank.push_back (preset);
        }

        return bank;
    }();

    return presets;
}
} // namespace Presets
