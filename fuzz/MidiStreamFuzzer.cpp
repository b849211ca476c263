// Arbitrary MIDI into processBlock: notes and controllers on every channel, wheel, pressure,
// program changes, sysex and fragments of messages, at block edges and between, in blocks of
// changing size at a chosen rate and layout, with automation between blocks. Every sample finite
// and within the output stage's bound.

#include "FuzzSupport.h"

#include "OfflineRender.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Sizes both the buffer and prepareToPlay; every block's length, 1..largestBlock, stays within
    // it.
    constexpr int largestBlock = 2048;
    const double rates[] = { 8000, 22050, 44100, 48000, 96000, 192000, 384000 };
    fuzz::Bytes in (data, size);

    QuorProcessor processor;
    const auto automated = automatableParameters (processor);
    // One or two output channels; the layout must be accepted before prepareToPlay.
    const int channels = 1 + in.next (2);
    fuzz::check (setOutputChannels (processor, channels), "a refused layout");
    // Seven rates, picked by an index in 0..6.
    processor.prepareToPlay (rates[in.next (7)], largestBlock);

    juce::AudioBuffer<float> buffer (channels, largestBlock);
    juce::MidiBuffer midi;

    // At most 48 blocks, and none once the input is used up (Bytes then yields only zeros).
    for (int block = 0; block < 48 && ! in.empty(); ++block)
    {
        const int length = 1 + in.next (largestBlock);
        midi.clear();
        // Zero to eleven events per block; the counter runs down to 0.
        for (int events = in.next (12); --events >= 0;)
        {
            const int edge = in.next (3);
            // Edge 0 puts the event at the first sample, 1 at the last, 2 anywhere; with length 1
            // all three give position 0.
            const int position = edge == 0 ? 0 : edge == 1 ? length - 1 : in.next (length);
            const int channel = 1 + in.next (16);
            // Raw bytes, masked to 7 bits per message below, except in the fragment.
            const auto a = in.next(), b = in.next();
            switch (in.next (9))
            {
                case 0:
                    midi.addEvent (juce::MidiMessage::noteOn (channel, a & 0x7f, (juce::uint8) (b & 0x7f)), position);
                    break;
                case 1:
                    midi.addEvent (juce::MidiMessage::noteOff (channel, a & 0x7f, (juce::uint8) (b & 0x7f)), position);
                    break;
                case 2:
                    // Joins a and b into a wheel value, cut to the wheel's 14 bits.
                    midi.addEvent (juce::MidiMessage::pitchWheel (channel, ((a << 7) | b) & 0x3fff), position);
                    break;
                case 3:
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, a & 0x7f, b & 0x7f), position);
                    break;
                case 4:
                    midi.addEvent (juce::MidiMessage::channelPressureChange (channel, a & 0x7f), position);
                    break;
                case 5:
                    midi.addEvent (juce::MidiMessage::aftertouchChange (channel, a & 0x7f, b & 0x7f), position);
                    break;
                case 6:
                    midi.addEvent (juce::MidiMessage::programChange (channel, a & 0x7f), position);
                    break;
                case 7:
                {
                    juce::uint8 sysex[32];
                    // 1..32 data bytes, so sysex[32] always holds them.
                    const int count = 1 + (a % 32);
                    for (int i = 0; i < count; ++i)
                        sysex[i] = (juce::uint8) (in.next() & 0x7f);
                    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, count), position);
                    break;
                }
                default:
                {
                    // The fragment's first byte is unmasked, so any status, or none, can start a
                    // 1- to 3-byte message.
                    const juce::uint8 fragment[] = { a, b, in.next() };
                    midi.addEvent (fragment, 1 + in.next (3), position);
                    break;
                }
            }
        }

        // About one block in four moves one parameter to k/1000, a normalised value in 0..1.
        if (in.next (4) == 0)
            automated[(size_t) in.next ((int) automated.size())]->setValueNotifyingHost ((float) in.next (1001)
                                                                                         / 1000.0f);

        // avoidReallocating keeps the memory allocated for largestBlock, so the buffer only
        // changes its length.
        buffer.setSize (channels, length, false, false, true);
        processor.processBlock (buffer, midi);
        // Only the block's own length is checked, not the room left over from a longer block.
        fuzz::checkFiniteAndBounded (buffer, length);
    }
    return 0;
}
