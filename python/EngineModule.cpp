// oxaquor._engine: the synthesizer's sound for Python. Parameters and programs as the plug-in has
// them, and render(): many notes on many patches at once, each sound exactly what the plug-in
// renders when it plays that note alone (see engine::SoundRenderer), into a numpy array.

#include "ParameterTable.h"
#include "Presets.h"
#include "engine/RenderPath.h"
#include "engine/SoundRenderer.h"
#include "engine/VectorKernels.h"
#include "oversampling/Oversampler.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace py = pybind11;

namespace
{
// Bounds sample_rate in batchOf; kLongestSeconds bounds both note_length and length in seconds().
constexpr double kLowestRate = 8000.0, kHighestRate = 384000.0; // quor-render's range
constexpr double kLongestSeconds = 3600.0;

const std::vector<Params::Spec>& table()
{
    return Params::table();
}

// A linear search over the table; -1 when the ID is absent, which the Python-facing callers turn
// into a KeyError.
int indexOf (const std::string& id)
{
    const auto& specs = table();
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == juce::String (id))
            return (int) i;
    return -1;
}

// The Python error is set first, so when pybind11 catches error_already_set it raises exactly this
// type and message in Python; callers need no return after a call.
[[noreturn]] void fail (PyObject* type, const std::string& message)
{
    PyErr_SetString (type, message.c_str());
    throw py::error_already_set();
}

// A plain value from Python: an int or a float, numpy's included, finite. (True and False are
// ints to Python, not numbers here.)
double plainNumber (const py::handle& value, const std::string& what)
{
    // numpy's scalar types, kept for the life of the process (never released: an object freed
    // after the interpreter has finished would crash the exit).
    static const auto& numpy = *new py::object (py::module_::import ("numpy"));
    static const auto& numpyInteger = *new py::object (numpy.attr ("integer"));
    static const auto& numpyFloating = *new py::object (numpy.attr ("floating"));
    static const auto& numpyBool = *new py::object (numpy.attr ("bool_"));
    // PyBool_Check comes first because Python's bool is a subclass of int, so PyLong_Check alone
    // would let True through.
    const bool number = ! PyBool_Check (value.ptr()) && ! py::isinstance (value, numpyBool)
                        && (PyFloat_Check (value.ptr()) || PyLong_Check (value.ptr())
                            || py::isinstance (value, numpyInteger) || py::isinstance (value, numpyFloating));
    if (! number)
        fail (PyExc_TypeError, what + ": " + std::string (py::repr (value)) + " is not a number");
    const double result = py::cast<double> (value);
    // Catches nan and inf from Python floats and from numpy scalars alike.
    if (! std::isfinite (result))
        fail (PyExc_ValueError, what + ": " + std::string (py::repr (value)) + " is not a finite number");
    return result;
}

// Every parameter's value as the plug-in holds it after `quor-render --set ID=VALUE` on a fresh
// instance: the default, or the value snapped to the step and clamped to the range.
std::vector<float> heldValues (const std::vector<double>& plain, const std::vector<bool>& given)
{
    // Values not given keep the default; their slots in plain are never read.
    auto values = Params::heldDefaults();
    const auto& specs = table();
    for (size_t i = 0; i < specs.size(); ++i)
        if (given[i])
            values[i] = Params::heldAfterSetting (specs[i], static_cast<float> (plain[i]));
    return values;
}

// One patch: a dict {ID: plain value} (IDs left out take their defaults) or a row of plain values
// in table order.
std::vector<float> patchFromDict (const py::dict& patch, size_t index)
{
    const auto count = table().size();
    std::vector<double> plain (count, 0.0);
    std::vector<bool> given (count, false);
    // A dict cannot hold an ID twice. Example: {"algo": 2} gives one given slot and defaults for
    // all the others.
    for (const auto& [key, value] : patch)
    {
        if (! py::isinstance<py::str> (key))
            fail (PyExc_TypeError,
                  "patch " + std::to_string (index) + ": parameter IDs are strings, not "
                      + std::string (py::repr (key)));
        const auto id = py::cast<std::string> (key);
        const int i = indexOf (id);
        if (i < 0)
            fail (PyExc_KeyError, "patch " + std::to_string (index) + ": unknown parameter ID '" + id + "'");
        plain[(size_t) i] = plainNumber (value, "patch " + std::to_string (index) + ", " + id);
        given[(size_t) i] = true;
    }
    return heldValues (plain, given);
}

std::vector<std::vector<float>> patchesFrom (const py::object& patches)
{
    const auto count = table().size();
    std::vector<std::vector<float>> held;
    if (py::isinstance<py::array> (patches))
    {
        // forcecast turns integer or float32 arrays into doubles; ensure gives a null array when
        // no conversion is possible, which fails the check below.
        const auto rows = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure (patches);
        if (! rows || rows.ndim() != 2 || (size_t) rows.shape (1) != count)
            fail (PyExc_ValueError,
                  "patches as an array must have the shape (n, " + std::to_string (count)
                      + "), one column per parameter in table order");
        const auto view = rows.unchecked<2>();
        // A row names every parameter, so every column is given and no default is used.
        std::vector<bool> given (count, true);
        for (py::ssize_t r = 0; r < view.shape (0); ++r)
        {
            std::vector<double> plain (count);
            for (size_t c = 0; c < count; ++c)
            {
                plain[c] = view (r, (py::ssize_t) c);
                if (! std::isfinite (plain[c]))
                    fail (PyExc_ValueError,
                          "patch " + std::to_string (r) + ", " + table()[c].id.toStdString() + ": "
                              + std::to_string (plain[c]) + " is not a finite number");
            }
            // Each row is snapped and clamped as if set one by one on a fresh instance.
            held.push_back (heldValues (plain, given));
        }
        return held;
    }

    // The array case is handled above, so numpy arrays never get here. A str is a sequence of
    // characters and a dict iterates its keys, so both are refused rather than read as patches. An
    // empty sequence gives zero patches.
    if (py::isinstance<py::dict> (patches) || py::isinstance<py::str> (patches)
        || ! py::isinstance<py::sequence> (patches))
        fail (PyExc_TypeError,
              "patches must be a sequence of dicts {parameter ID: value} or an (n, " + std::to_string (count)
                  + ") array");
    size_t index = 0;
    // index counts from 0 and appears in every error message, so an error names the patch it
    // belongs to.
    for (const auto& item : py::reinterpret_borrow<py::sequence> (patches))
    {
        if (! py::isinstance<py::dict> (item))
            fail (PyExc_TypeError, "patch " + std::to_string (index) + " is not a dict {parameter ID: value}");
        held.push_back (patchFromDict (py::reinterpret_borrow<py::dict> (item), index));
        ++index;
    }
    return held;
}

// n whole numbers in [low, high] from one number or a sequence of n.
std::vector<int> wholeNumbers (const py::object& values, size_t n, int low, int high, const char* what)
{
    std::vector<py::object> items;
    // A str or a dict would otherwise pass as a sequence and be read character by character or key
    // by key.
    if (py::isinstance<py::str> (values) || py::isinstance<py::dict> (values))
        fail (PyExc_TypeError, std::string (what) + " must be a number or a sequence of numbers");
    if (py::isinstance<py::sequence> (values) || py::isinstance<py::array> (values))
    {
        for (const auto& item : values)
            items.push_back (py::reinterpret_borrow<py::object> (item));
        if (items.size() != n)
            fail (PyExc_ValueError,
                  std::string (what) + ": " + std::to_string (items.size()) + " values for " + std::to_string (n)
                      + " patches");
    }
    else
    {
        // One number is repeated for all n patches; with n = 0 the list is empty and nothing is
        // checked.
        items.assign (n, values);
    }

    std::vector<int> result;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const double v = plainNumber (items[i], std::string (what) + " " + std::to_string (i));
        // Rejects fractions and values out of range: notes 60.5 or 128, or velocity 0, fail; 60.0
        // passes as 60.
        if (v != std::floor (v) || v < low || v > high)
            fail (PyExc_ValueError,
                  std::string (what) + " " + std::to_string (i) + ": " + std::string (py::repr (items[i]))
                      + " is not a whole number in " + std::to_string (low) + ".." + std::to_string (high));
        result.push_back ((int) v);
    }
    return result;
}

double seconds (const py::object& value, const char* what)
{
    const double s = plainNumber (value, what);
    // Accepts (0, 3600]: 0 and negative values are refused, and so is anything longer than an
    // hour.
    if (s <= 0.0 || s > kLongestSeconds)
        fail (PyExc_ValueError,
              std::string (what) + " must be more than 0 and at most 3600 seconds, not "
                  + std::string (py::repr (value)));
    return s;
}

// A batch of sounds as the arguments of render() describe them, checked.
struct Batch
{
    // One entry per patch, in the order the patches came.
    std::vector<engine::Sound> sounds;
    double rate = 0.0;
    // Frame counts at rate, each the rounded product of seconds and rate.
    std::int64_t frames = 0;
    std::int64_t release = 0; // the note-off's frame
};

Batch batchOf (const py::object& patches,
               const py::object& notes,
               const py::object& velocities,
               const py::object& noteLength,
               const py::object& length,
               const py::object& sampleRate)
{
    // Patches come first, because their count n sets how many notes and velocities are expected.
    const auto held = patchesFrom (patches);
    const size_t n = held.size();
    const auto noteNumbers = wholeNumbers (notes, n, 0, 127, "notes");
    const auto velocityNumbers = wholeNumbers (velocities, n, 1, 127, "velocities");
    const double noteSeconds = seconds (noteLength, "note_length");
    const double totalSeconds = seconds (length, "length");
    Batch batch;
    batch.rate = plainNumber (sampleRate, "sample_rate");
    if (batch.rate < kLowestRate || batch.rate > kHighestRate)
        fail (PyExc_ValueError, "sample_rate must be in 8000..384000, not " + std::string (py::repr (sampleRate)));

    // As quor-render places them: a note-off at round (note_length × rate) (after a note-on at 0),
    // and as many frames as round (length × rate).
    batch.frames = juce::roundToInt (totalSeconds * batch.rate);
    // Example: at 48000 Hz, length 2.0 gives 96000 frames and note_length 1.5 gives a note-off at
    // frame 72000; note_length 3.0 gives 144000, at or past the end, so release becomes -1.
    const std::int64_t release = juce::roundToInt (noteSeconds * batch.rate);
    batch.release = release;
    // A very short length can round to 0 frames, e.g. 0.00001 s at 8000 Hz gives 0.08, which
    // rounds to 0.
    if (batch.frames < 1)
        fail (PyExc_ValueError, "length gives no frame at this sample rate");

    batch.sounds.resize (n);
    const int drive = indexOf (Params::kDrive), volume = indexOf (Params::kVolume);
    for (size_t i = 0; i < n; ++i)
    {
        auto& sound = batch.sounds[i];
        sound.voice = Params::voiceSettings (held[i]);
        sound.drive = held[i][(size_t) drive];
        sound.volumeDb = held[i][(size_t) volume];
        sound.note = noteNumbers[i];
        // Example: velocity 100 gives 100/127 ≈ 0.787.
        sound.velocity = (float) velocityNumbers[i] * (1.0f / 127.0f); // as a MIDI message gives it
        // A note-off at or past the last frame is given as -1 instead of a frame.
        sound.release = release < batch.frames ? release : -1;
    }
    return batch;
}

// Copies a rendered sound into its channels of `data` (both carry the same samples).
void fillChannels (const float* sound, int channels, std::int64_t frames, float* row)
{
    // Channel c of the row starts c * frames floats in, matching the (n, channels, frames) C-order
    // layout.
    for (int c = 0; c < channels; ++c)
        std::copy (sound, sound + frames, row + (size_t) c * (size_t) frames);
}

// Oversampled: sixteen sounds at a time at `factor` times the rate, each decimated as the
// plug-in decimates it, its first `latency` samples dropped as quor-render drops them.
void renderOversampledBatch (const Batch& batch, int factor, int channels, float* data)
{
    constexpr int kDecimationBlock = 4096;
    oversampling::Oversampler decimator;
    decimator.prepare (factor, kDecimationBlock);
    // The decimator delays its output by latency samples, so that many extra host frames are
    // rendered and then dropped. This keeps frames samples left after the drop.
    const std::int64_t latency = decimator.latency();
    const std::int64_t hostFrames = batch.frames + latency;
    // Example: factor 4 and 1000 host frames need 4000 samples per sound at the higher rate.
    const std::int64_t voiceFrames = hostFrames * factor;

    // Scratch for one group of up to kMaxVoices sounds, reused by each group in turn.
    std::vector<float> voices ((size_t) engine::kMaxVoices * (size_t) voiceFrames);
    std::vector<float> decimated ((size_t) hostFrames);
    engine::SoundRenderer renderer;
    for (size_t first = 0; first < batch.sounds.size(); first += engine::kMaxVoices)
    {
        const int count = (int) std::min<size_t> (engine::kMaxVoices, batch.sounds.size() - first);
        engine::Sound sounds[engine::kMaxVoices];
        float* outputs[engine::kMaxVoices];
        for (int k = 0; k < count; ++k)
        {
            sounds[k] = batch.sounds[first + (size_t) k];
            // The note-off frame is counted at the oversampled rate, so it is scaled by factor. A
            // release past the end stays -1, as in batchOf.
            sounds[k].release = batch.release < batch.frames ? batch.release * factor : -1;
            outputs[k] = voices.data() + (size_t) k * (size_t) voiceFrames;
        }
        renderer.render (sounds, count, batch.rate * factor, outputs, voiceFrames);

        for (int k = 0; k < count; ++k)
        {
            // Reset before each sound, so filter state from the previous sound cannot leak into
            // the start of this one.
            decimator.reset();
            for (std::int64_t start = 0; start < hostFrames; start += kDecimationBlock)
            {
                const int length = (int) std::min<std::int64_t> (kDecimationBlock, hostFrames - start);
                // Each step reads length * factor oversampled samples and writes length host
                // samples at the same host offset.
                decimator.decimate (outputs[k] + start * factor, decimated.data() + start, length);
            }
            // Skipping the first latency samples lines the output up with the unoversampled
            // render.
            fillChannels (decimated.data() + latency,
                          channels,
                          batch.frames,
                          data + (first + (size_t) k) * (size_t) channels * (size_t) batch.frames);
        }
    }
}

// Sixteen sounds at a time, each into its rows of `data` (n, channels, frames).
void renderBatch (const Batch& batch, int channels, float* data)
{
    const auto& sounds = batch.sounds;
    const auto frames = batch.frames;
    engine::SoundRenderer renderer;
    for (size_t first = 0; first < sounds.size(); first += engine::kMaxVoices)
    {
        const int count = (int) std::min<size_t> (engine::kMaxVoices, sounds.size() - first);
        float* outputs[engine::kMaxVoices];
        for (int k = 0; k < count; ++k)
            outputs[k] = data + (first + (size_t) k) * (size_t) channels * (size_t) frames;
        renderer.render (sounds.data() + first, count, batch.rate, outputs, frames);
        // Channel 1 starts frames floats after channel 0 in the same row, so it is a plain copy.
        if (channels == 2) // both channels carry the same samples
            for (int k = 0; k < count; ++k)
                std::copy (outputs[k], outputs[k] + frames, outputs[k] + frames);
    }
}

py::array_t<float> render (const py::object& patches,
                           const py::object& notes,
                           const py::object& velocities,
                           const py::object& noteLength,
                           const py::object& length,
                           const py::object& sampleRate,
                           int channels,
                           const py::object& out,
                           int oversample)
{
    // Checking the patches and timing first means those errors are reported before channels or
    // oversample.
    const auto batch = batchOf (patches, notes, velocities, noteLength, length, sampleRate);
    if (channels != 1 && channels != 2)
        fail (PyExc_ValueError, "channels must be 1 or 2, not " + std::to_string (channels));
    if (! oversampling::isFactor (oversample))
        fail (PyExc_ValueError, "oversample must be 1, 2, 4 or 8, not " + std::to_string (oversample));
    const size_t n = batch.sounds.size();
    const auto frames = batch.frames;

    py::array_t<float> result;
    // When out is given, the result borrows it, so the caller's own array is filled and returned.
    if (out.is_none())
    {
        result = py::array_t<float> ({ (py::ssize_t) n, (py::ssize_t) channels, (py::ssize_t) frames });
    }
    else
    {
        if (! py::isinstance<py::array_t<float>> (out))
            fail (PyExc_TypeError, "out must be a float32 numpy array");
        result = py::reinterpret_borrow<py::array_t<float>> (out);
        const auto expected = std::to_string (n) + ", " + std::to_string (channels) + ", " + std::to_string (frames);
        if (result.ndim() != 3 || (size_t) result.shape (0) != n || result.shape (1) != channels
            || result.shape (2) != frames)
            fail (PyExc_ValueError, "out must have the shape (" + expected + ")");
        // The row offsets in renderBatch assume C order, and the array must accept writes.
        if (! (result.flags() & py::array::c_style) || ! result.writeable())
            fail (PyExc_ValueError, "out must be a writeable C-contiguous float32 array");
    }

    // The pointer is taken while the GIL is still held; the rendering below touches no Python
    // object.
    float* data = result.mutable_data();
    {
        // Released so other Python threads can run during a long render.
        py::gil_scoped_release released;
        if (oversample == 1)
            renderBatch (batch, channels, data);
        else
            renderOversampledBatch (batch, oversample, channels, data);
    }
    return result;
}

// The seconds the engine alone takes for render()'s sounds (mono, into memory it owns): what the
// benchmark sets the module's own rate against.
double engineSeconds (const py::object& patches,
                      const py::object& notes,
                      const py::object& velocities,
                      const py::object& noteLength,
                      const py::object& length,
                      const py::object& sampleRate)
{
    const auto batch = batchOf (patches, notes, velocities, noteLength, length, sampleRate);
    // Allocated before the clock starts, so the timing covers renderBatch alone.
    std::vector<float> samples (batch.sounds.size() * (size_t) batch.frames);
    // Held released until the function returns; no Python object is used after this point.
    py::gil_scoped_release released;
    const auto started = std::chrono::steady_clock::now();
    renderBatch (batch, 1, samples.data());
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}

// Per row of `audio` (n, frames) float32: the peak |x| and the sum of squares in double, the
// sum taken in eight running parts joined pairwise (a fixed order: a row gives the same sum
// whatever the rows beside it). One pass over the samples, for the labels.
py::tuple peaksAndEnergies (const py::array_t<float, py::array::c_style | py::array::forcecast>& audio)
{
    if (audio.ndim() != 2)
        fail (PyExc_ValueError, "audio must have the shape (n, frames)");
    const auto rows = audio.shape (0), frames = audio.shape (1);
    py::array_t<float> peaks (rows);
    py::array_t<double> energies (rows);
    const float* data = audio.data();
    float* peak = peaks.mutable_data();
    double* energy = energies.mutable_data();
    {
        py::gil_scoped_release released;
        for (py::ssize_t r = 0; r < rows; ++r)
        {
            // Rows lie frames floats apart in C order, which forcecast guarantees.
            const float* x = data + r * frames;
            // Starting at 0 is right for a peak of absolute values, and an empty row gives peak 0
            // and energy 0.
            float largest[8] {};
            double sums[8] {};
            py::ssize_t i = 0;
            // Full groups of eight samples, each lane k taking every eighth sample.
            for (; i + 8 <= frames; i += 8)
                for (int k = 0; k < 8; ++k)
                {
                    largest[k] = std::max (largest[k], std::abs (x[i + k]));
                    sums[k] += (double) x[i + k] * (double) x[i + k];
                }
            // The leftover samples (fewer than eight) go to lanes 0.. in turn. Example: with 21
            // frames, lanes 0..7 take samples 0..15 and lanes 0..4 take 16..20.
            for (int k = 0; i < frames; ++i, ++k)
            {
                largest[k] = std::max (largest[k], std::abs (x[i]));
                sums[k] += (double) x[i] * (double) x[i];
            }
            // Adds lane k + 4 into lane k, then k + 2, then k + 1, always in the same order, so a
            // row's sum depends only on its own samples.
            for (int width = 4; width > 0; width /= 2)
                for (int k = 0; k < width; ++k)
                {
                    largest[k] = std::max (largest[k], largest[k + width]);
                    sums[k] += sums[k + width];
                }
            peak[r] = largest[0];
            energy[r] = sums[0];
        }
    }
    return py::make_tuple (peaks, energies);
}

py::list parameters()
{
    py::list result;
    for (const auto& spec : table())
    {
        py::dict entry;
        entry["id"] = spec.id.toStdString();
        entry["name"] = spec.name.toStdString();
        entry["min"] = spec.range.start;
        entry["max"] = spec.range.end;
        entry["step"] = spec.range.interval;
        // The default as the plug-in holds it, after snapping, rather than the raw default in the
        // spec.
        entry["default"] = Params::heldDefault (spec);
        // The list of choices is present only for choice parameters.
        if (spec.isChoice)
        {
            py::list choices;
            for (const auto& choice : spec.choices)
                choices.append (choice.toStdString());
            entry["choices"] = choices;
        }
        result.append (entry);
    }
    return result;
}

std::string valueText (const std::string& id, const py::object& value)
{
    const int i = indexOf (id);
    if (i < 0)
        fail (PyExc_KeyError, "unknown parameter ID '" + id + "'");
    const auto& spec = table()[(size_t) i];
    // Snaps and clamps as a setting would. For a choice parameter the held value is an index, e.g.
    // 2.0 picks choices[2].
    const float held = Params::heldAfterSetting (spec, static_cast<float> (plainNumber (value, id)));
    if (spec.isChoice)
        return spec.choices[(int) held].toStdString();
    // 1024 is the longest text allowed.
    return spec.text (held, 1024).toStdString();
}

py::list programs()
{
    py::list result;
    for (const auto& preset : Presets::getFactoryPresets())
    {
        // As a fresh instance holds them after the program is selected: the defaults, then the
        // program's values in order.
        auto values = Params::heldDefaults();
        // Applied in the program's own order, each value snapped and clamped as a setting would
        // be.
        for (const auto& [id, value] : preset.values)
            values[(size_t) indexOf (id.toStdString())] = Params::heldAfterSetting (*Params::find (id), value);
        py::dict settings;
        // Every parameter is listed, those the program leaves alone at their defaults.
        for (size_t i = 0; i < values.size(); ++i)
            settings[py::str (table()[i].id.toStdString())] = values[i];
        py::dict entry;
        entry["name"] = preset.name.toStdString();
        entry["settings"] = settings;
        result.append (entry);
    }
    return result;
}

// The values the plug-in holds for these patches, in table order: what sounded.
py::array_t<float> heldArray (const py::object& patches)
{
    const auto held = patchesFrom (patches);
    const auto count = table().size();
    // One row per patch and one column per parameter, in table order.
    py::array_t<float> result ({ (py::ssize_t) held.size(), (py::ssize_t) count });
    auto view = result.mutable_unchecked<2>();
    for (size_t r = 0; r < held.size(); ++r)
        for (size_t c = 0; c < count; ++c)
            view ((py::ssize_t) r, (py::ssize_t) c) = held[r][c];
    return result;
}

// Each algorithm's name, carriers and, per operator, the operators that modulate it (0-based).
py::list routing()
{
    py::list result;
    for (int a = 0; a < engine::kNumAlgorithms; ++a)
    {
        py::list carriers, modulators;
        for (int target = 0; target < engine::kNumOperators; ++target)
        {
            // A carrier may also appear as a modulation target; the two lists are filled
            // separately.
            if (engine::isCarrier (a, target))
                carriers.append (target);
            py::list sources;
            for (int source = 0; source < engine::kNumOperators; ++source)
                if (engine::modulates (a, source, target))
                    sources.append (source);
            // modulators[target] lists the sources for that operator, so there is one list per
            // operator, empty when nothing modulates it.
            modulators.append (sources);
        }
        py::dict entry;
        entry["name"] = engine::kAlgorithms[a].name;
        entry["carriers"] = carriers;
        entry["modulators"] = modulators;
        result.append (entry);
    }
    return result;
}

std::vector<std::string> renderPaths()
{
    // "reference" always comes first, then whatever vector targets the engine lists for this CPU.
    std::vector<std::string> names { "reference" };
    for (const auto& target : engine::vectorTargets())
        names.push_back (target.name);
    return names;
}

void setRenderPath (const std::string& name)
{
    // An unknown name or one this CPU lacks raises ValueError and lists the paths that are
    // available.
    if (! engine::forceRenderPath (name))
        fail (PyExc_ValueError, "unknown render path '" + name + "'; this machine has " + engine::renderPathNames());
}
} // namespace

PYBIND11_MODULE (_engine, module)
{
    module.doc() = "OXA QUOR's sound engine: the parameters, the programs, and render().";

    // Pick the vector target before any thread renders; honour QUOR_RENDER_PATH as the tools do.
    engine::chooseVectorTarget();
    // The forced path overrides the one chosen just above; an unset or empty variable leaves that
    // choice alone. An unknown name makes the import fail.
    if (const char* forced = std::getenv ("QUOR_RENDER_PATH"); forced != nullptr && *forced != '\0')
        if (! engine::forceRenderPath (forced))
            throw std::runtime_error (std::string ("QUOR_RENDER_PATH: unknown render path '") + forced
                                      + "'; this machine has " + engine::renderPathNames());

    module.attr ("VERSION") = QUOR_VERSION;
    module.def ("parameters",
                &parameters,
                "The 29 parameters in table order: id, name, min, max, step, default (and choices).");
    module.def ("value_text", &valueText, py::arg ("id"), py::arg ("value"), "A value as the plug-in shows it.");
    module.def ("programs", &programs, "The factory programs: name and every parameter's value.");
    module.def ("held_values",
                &heldArray,
                py::arg ("patches"),
                "The values the plug-in holds for these patches, (n, 29) float32.");
    module.def ("routing", &routing, "Each algorithm's name, carriers and each operator's modulators (0-based).");
    module.def ("render_paths", &renderPaths, "The render paths this machine runs, reference first.");
    module.def ("set_render_path", &setRenderPath, py::arg ("name"), "Forces a render path for the whole process.");
    // Reports what the engine rendered with last, which can differ from the path that was asked
    // for.
    module.def (
        "rendered_path", [] { return std::string (engine::lastRenderedPath()); }, "The path that rendered last.");
    // Defaults of 48000 Hz, stereo, a new array and no oversampling.
    module.def ("render",
                &render,
                py::arg ("patches"),
                py::arg ("notes"),
                py::arg ("velocities"),
                py::arg ("note_length"),
                py::arg ("length"),
                py::arg ("sample_rate") = 48000,
                py::arg ("channels") = 2,
                py::arg ("out") = py::none(),
                py::arg ("oversample") = 1);
    module.def ("peaks_and_energies",
                &peaksAndEnergies,
                py::arg ("audio"),
                "Per row of (n, frames) float32 audio: the peak |x| (float32) and the sum of squares (float64).");
    // The leading underscore marks a benchmark helper and not part of the module's API.
    module.def ("_engine_seconds",
                &engineSeconds,
                py::arg ("patches"),
                py::arg ("notes"),
                py::arg ("velocities"),
                py::arg ("note_length"),
                py::arg ("length"),
                py::arg ("sample_rate") = 48000,
                "For the benchmark: the seconds the engine alone takes to render these sounds (mono).");
}
