/*
 * Builds and lays out the plug-in window. The constructor turns a table of titled sections into
 * one bound control per cell, kept in ownedControls and, in the same order, in controls. resized()
 * walks the same table in the same order, giving each cell the next control and recording each
 * section's title rectangle, which paint() then draws. The preset and oversampling selectors reach
 * the processor only through their onChange handlers, and a timer keeps the oversampling selector
 * in step with the processor and repaints the window.
 */
#include "PluginEditor.h"

#include "LabeledCombo.h"
#include "Parameters.h"
#include "Presets.h"
#include "oversampling/Factors.h"
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

namespace
{
constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kMargin = 18;
constexpr int kHeaderHeight = 56;
constexpr int kTitleBlockWidth = 300;
constexpr int kPresetWidth = 170;
constexpr int kMeterWidth = 70;
constexpr int kKeyboardHeight = 84;
constexpr int kSpacer = 6;
constexpr int kGutter = 14;
constexpr int kCellWidth = 88;
constexpr int kCellHeight = 90;
constexpr int kTitleHeight = 22;
constexpr int kSectionGap = 32;
constexpr int kMinCellSpan = 264; // three cells per row need this much inner width
// How often the timer re-reads the oversampling factor and repaints the window, the meter
// included.
constexpr int kRepaintHz = 15;
} // namespace

QuorEditor::QuorEditor (QuorProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , meter (p.meterLevels.data(), 1, "OUT")
    , keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setLookAndFeel (&lnf);

    // Every operator section has the same six knobs; only the zero-based index in their IDs
    // differs, so index 2 gives the IDs shown under OPERATOR 3.
    auto makeOperatorCells = [] (int index)
    {
        auto id = [index] (const char* suffix) { return Params::operatorID (index, suffix); };
        return std::vector<Cell> { { id (Params::kRatio), "RATIO", false }, { id (Params::kLevel), "LEVEL", false },
                                   { id (Params::kAttack), "ATK", false },  { id (Params::kDecay), "DEC", false },
                                   { id (Params::kSustain), "SUS", false }, { id (Params::kRelease), "REL", false } };
    };

    // The last number of each entry is its column: operators 1 and 2 stack in column 0, 3 and 4 in
    // column 1, and Global sits alone in column 2. resized() indexes a three-entry array with it,
    // so it must stay 0 to 2. ALGO is the only choice cell.
    sections = { { "OPERATOR 1", makeOperatorCells (0), 0 },
                 { "OPERATOR 2", makeOperatorCells (1), 0 },
                 { "OPERATOR 3", makeOperatorCells (2), 1 },
                 { "OPERATOR 4", makeOperatorCells (3), 1 },
                 { "GLOBAL",
                   { { Params::kAlgo, "ALGO", true },
                     { Params::kFeedback, "FEEDBACK", false },
                     { Params::kGlide, "GLIDE", false },
                     { Params::kDrive, "DRIVE", false },
                     { Params::kVolume, "VOLUME", false } },
                   2 } };

    // Controls are made in section order, then cell order. resized() hands out bounds by counting
    // through controls in that same order, so changing either loop's order would put controls
    // under the wrong titles.
    for (const auto& section : sections)
    {
        for (const auto& cell : section.cells)
        {
            std::unique_ptr<juce::Component> control;
            if (cell.isChoice)
                control = std::make_unique<LabeledCombo> (processorRef.apvts, cell.paramID, cell.labelText);
            else
                control = std::make_unique<oxa::ui::LabeledKnob> (processorRef.apvts, cell.paramID, cell.labelText);

            addAndMakeVisible (*control);
            // controls keeps a plain pointer for layout while ownedControls keeps ownership;
            // moving the unique_ptr leaves the component where it is, so the pointer stays valid.
            controls.push_back (control.get());
            ownedControls.push_back (std::move (control));
        }
    }

    addAndMakeVisible (presetBox);
    presetBox.clear (juce::dontSendNotification);
    const auto& presets = Presets::getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        presetBox.addItem (presets[i].name, (int) i + 1);
    presetBox.setSelectedId (processorRef.getCurrentProgram() + 1, juce::dontSendNotification);

    // Installed after the first selection, which is made without notification: opening the
    // editor never changes the program.
    presetBox.onChange = [this]
    {
        const int id = presetBox.getSelectedId();
        // ID 0 means nothing is selected, and it must not select a program.
        if (id > 0)
            processorRef.setCurrentProgram (id - 1);
    };

    // Not a parameter (hosts do not automate it): the processor's setting, kept in the state.
    auto& oversample = oversampleControl.comboBox();
    for (const int factor : oversampling::kFactors)
        oversample.addItem (juce::String (factor) + juce::String::fromUTF8 ("\u00d7"), factor);
    oversample.setSelectedId (processorRef.getOversampling(), juce::dontSendNotification);
    oversample.onChange = [this]
    {
        if (const int factor = oversampleControl.comboBox().getSelectedId(); factor > 0)
            processorRef.setOversampling (factor);
    };
    oversampleControl.setComponentID ("oversample");
    addAndMakeVisible (oversampleControl);

    addAndMakeVisible (meter);

    keyboard.setKeyWidth (22.0f);
    keyboard.setLowestVisibleKey (36);
    addAndMakeVisible (keyboard);

    startTimerHz (kRepaintHz);

    setSize (kWidth, kHeight); // last, so the first resized() finds every child in place
}

QuorEditor::~QuorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

// Runs on the message thread, kRepaintHz times a second.
void QuorEditor::timerCallback()
{
    // A restored state may have changed the factor.
    oversampleControl.comboBox().setSelectedId (processorRef.getOversampling(), juce::dontSendNotification);
    repaint();
}

void QuorEditor::resized()
{
    // Cleared on every layout so titles do not pile up across resizes.
    sectionTitles.clear();

    const int width = getWidth(), height = getHeight();
    // At the fixed 960 x 640 size the inner width wi is 924 and the inner height hi is 604. The
    // header hh is 56, and the room r right of the title block is 624.
    const int wi = juce::jmax (width - 2 * kMargin, 0);
    const int hi = juce::jmax (height - 2 * kMargin, 0);

    const int hh = juce::jmin (hi, kHeaderHeight);
    const int r = juce::jmax (wi - kTitleBlockWidth, 0);

    const int pw = juce::jmin (r, kPresetWidth);
    // The preset box hugs the right edge: pw 170 gives x 776, width 162 and height 28. Each jmax
    // keeps a size from going negative in a small window.
    presetBox.setBounds (kMargin + wi - pw + 4, 32, juce::jmax (pw - 8, 0), juce::jmax (hh - 28, 0));

    const int mw = juce::jmin (r - pw, kMeterWidth);
    // The meter sits just left of the preset box: mw 70 gives x 706, width 62 and height 44.
    meter.setBounds (kMargin + wi - pw - mw + 4, 24, juce::jmax (mw - 8, 0), juce::jmax (hh - 12, 0));

    const int rh = hi - hh;
    const int kh = juce::jmin (rh, kKeyboardHeight);
    // kh 84 puts the keyboard at y 546 with height 68, across the full inner width.
    keyboard.setBounds (kMargin, kMargin + hi - kh + 8, wi, juce::jmax (kh - 16, 0));

    const int g = juce::jmin (rh - kh, kSpacer);
    // Sections start below the header and a gap of up to 6 pixels, so top is 80.
    const int top = kMargin + hh + g;

    // (924 - 28) / 264 gives 3 cells per row. Below an inner width of 292 this would be 0, so at
    // least one is kept.
    int perRow = (wi - 28) / kMinCellSpan;
    if (perRow == 0)
        perRow = 1;
    // Each column is a third of the same width, 298, so the x positions of columns 0, 1 and 2 are
    // 18, 330 and 642.
    const int colW = (wi - 28) / 3;

    // Each column's next free y, so sections in one column stack downward.
    int colY[3] = { top, top, top };
    size_t next = 0;

    for (const auto& section : sections)
    {
        const int c = section.column;
        const int x = kMargin + c * (colW + kGutter);
        const int y = colY[c];

        sectionTitles.emplace_back (section.title, juce::Rectangle<int> (x + 2, y, colW, kTitleHeight));

        const int numCells = (int) section.cells.size();
        // Cell j goes to row j / perRow and column j % perRow: with 3 per row, cell 4 is at row 1,
        // column 1. The next test stops if there are more cells than controls.
        for (int j = 0; j < numCells && next < controls.size(); ++j)
            controls[next++]->setBounds (
                x + (j % perRow) * kCellWidth, y + kTitleHeight + (j / perRow) * kCellHeight, kCellWidth, kCellHeight);

        // Global has 5 cells, so the free cell is index 5, at column 2 and row 1. That places the
        // oversampling control at (818, 192).
        if (c == 2) // the first free cell after the Global section's controls
            oversampleControl.setBounds (x + (numCells % perRow) * kCellWidth,
                                         y + kTitleHeight + (numCells / perRow) * kCellHeight,
                                         kCellWidth,
                                         kCellHeight);

        // Rows round up: 6 cells at 3 per row take 2 rows, so after Operator 1, column 0 moves
        // from 80 to 80 + 180 + 32 = 292 for Operator 2.
        const int rows = (numCells + perRow - 1) / perRow;
        colY[c] = y + rows * kCellHeight + kSectionGap;
    }
}

void QuorEditor::paint (juce::Graphics& g)
{
    const auto& theme = oxa::ui::mutableTheme();
    const float width = (float) getWidth();

    g.fillAll (theme.background);

    // A radial glow (the final true) is centred at half the width and 120 pixels down. It fades
    // from a faint secondary colour to transparent 300 pixels out, over the plain fill.
    g.setGradientFill (juce::ColourGradient (theme.secondary.withAlpha ((juce::uint8) 0x1A),
                                             width * 0.5f,
                                             120.0f,
                                             theme.background.withAlpha ((juce::uint8) 0),
                                             width * 0.5f,
                                             420.0f,
                                             true));
    g.fillRect (getLocalBounds());

    g.setColour (theme.accent);
    g.setFont (oxa::ui::monoFont (theme.fontXS + 1.0f, true));
    g.drawText ("OXA", juce::Rectangle<float> (20.0f, 16.0f, 60.0f, 14.0f), juce::Justification::left, true);

    g.setColour (theme.text);
    g.setFont (oxa::ui::sansFont (theme.fontXL, true));
    g.drawText ("QUOR", juce::Rectangle<float> (20.0f, 28.0f, 420.0f, 30.0f), juce::Justification::left, true);

    g.setColour (theme.textFaint);
    g.setFont (oxa::ui::sansFont (theme.fontXS + 1.0f, false));
    g.drawText ("4-operator FM synthesizer",
                juce::Rectangle<float> (20.0f, 58.0f, 420.0f, 16.0f),
                juce::Justification::left,
                true);

    g.setColour (theme.secondary);
    g.setFont (oxa::ui::monoFont (theme.fontXS, true));
    // Titles are drawn where the last resized() put them.
    for (const auto& [title, bounds] : sectionTitles)
        g.drawText (title, bounds.toFloat(), juce::Justification::centredLeft, true);
}
