// setStateInformation with arbitrary bytes: never a crash or a hang; afterwards every parameter in
// its range and a render finite; and whatever it accepted, a save followed by a restore accepts
// and reproduces (the same values, the same program, the same bytes saved again).

#include "FuzzSupport.h"

#include "SavedState.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    QuorProcessor restored;
    restored.setStateInformation (data, (int) size);
    fuzz::checkParametersInRange (restored);

    juce::MemoryBlock saved;
    restored.getStateInformation (saved);
    fuzz::check (SavedState::isWellFormedTree (saved.getData(), saved.getSize()),
                 "a saved state our own check refuses");

    QuorProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    fuzz::check (reopened.getCurrentProgram() == restored.getCurrentProgram(),
                 "the program changed on a save and restore");
    for (int i = 0; i < restored.getParameters().size(); ++i)
        fuzz::check (reopened.getParameters()[i]->getValue() == restored.getParameters()[i]->getValue(),
                     "a value changed on a save and restore");

    juce::MemoryBlock savedAgain;
    reopened.getStateInformation (savedAgain);
    fuzz::check (savedAgain == saved, "a save, restore and save gave other bytes");

    fuzz::checkRendersFinite (restored);
    return 0;
}
