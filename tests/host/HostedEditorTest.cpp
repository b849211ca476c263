// The editor through the shipped bundles: opened and closed in a real window while another
// thread renders, as a DAW does. Needs an X display (ctest runs it under Xvfb).

#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <thread>

using host::Format;

namespace
{
// Xvfb has no window manager, so the atoms one would create do not exist, and JUCE (which looks
// them up without creating them) then makes requests with atom 0; X answers BadAtom and Xlib's
// default handler ends the process. Holding a connection that created them gives the windows a
// desktop's setting (the connection stays open: Xvfb forgets atoms when its last client leaves).
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        auto openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (dlsym (x11, "XInternAtom"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));

        if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr
            || (display = openDisplay (nullptr)) == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS",
                                  "WM_TAKE_FOCUS",
                                  "WM_DELETE_WINDOW",
                                  "WM_CHANGE_STATE",
                                  "WM_STATE",
                                  "_NET_WM_PING",
                                  "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA",
                                  "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS" })
            internAtom (display, name, 0);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (x11 != nullptr)
            dlclose (x11);
    }

private:
    void* x11 = nullptr;
    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
};

class HostedEditor : public testing::TestWithParam<Format>
{
protected:
    host::Host host;

    WindowManagerAtoms atoms;
};

// Renders a held chord block after block until stopped; counts blocks and bad samples.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToRun) : plugin (pluginToRun)
    {
        plugin.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        plugin.releaseResources();
    }

    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::atomic<float> peak { 0.0f };

private:
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::thread thread;

    void run()
    {
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (running)
        {
            midi.clear();
            if (blocks == 0)
                for (const int note : { 60, 64, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            buffer.clear();
            plugin.processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;
            peak = std::max (peak.load(), buffer.getMagnitude (0, buffer.getNumSamples()));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
};
} // namespace

TEST_P (HostedEditor, OpensAndClosesInAWindowWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display; ctest runs this under Xvfb";

    juce::String error;
    auto plugin = host.load (GetParam(), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    AudioThread audio (*plugin);

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;

        juce::DocumentWindow window ("OXA QUOR host test", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        host::runMessageLoop (400);

        EXPECT_EQ (editor->getWidth(), 960) << "round " << round;
        EXPECT_EQ (editor->getHeight(), 640) << "round " << round;
        EXPECT_TRUE (window.isOnDesktop());

        window.clearContentComponent();
        editor.reset();
        host::runMessageLoop (100);
    }

    const int blocksWithEditor = audio.blocks;
    host::runMessageLoop (100);
    EXPECT_GT (audio.blocks.load(), blocksWithEditor) << "audio kept running after the editor closed";
    EXPECT_GT (blocksWithEditor, 50);
    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_GT (audio.peak.load(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedEditor,
                          testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& format) { return std::string (host::formatName (format.param)); });
