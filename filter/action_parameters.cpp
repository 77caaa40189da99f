/*
 * Records the filter's settings into a host action descriptor and plays them back into Globals.
 * The descriptor keeps strength and warmth on a percent scale, converted by the recorded/played
 * pairs. WriteScriptParams takes its values from the parameters handle. ReadScriptParams sets
 * Globals field by field, then stores in the handle whether the host asks for the dialog during
 * playback.
 */
#include "filter/action_parameters.h"

#include "filter/host/host_kit.h"
#include "filter/parameters_handle.h"
#include "filter/setting_ranges.h"

#include <cmath>

// Strength 1.0 is recorded as 100, 0.5 as 50.
double recordedStrength(float strength)
{
    // A strength of 0 would play back as the smallest strength, so it is
    // recorded as the full effect.
    return strength == 0.0f ? 100.0 : double(strength * 100.0f);
}

double recordedWarmth(float warmth)
{
    // Warmth spans 0 to 0.5, so 0.5 is recorded as 100 and 0.25 as 50; the product is formed in
    // float, then widened.
    return double(100.0f * warmth * 2.0f);
}

// A descriptor is outside input (an action file can be edited by hand): a
// value beyond its range would blacken or tint the photo, so it is held to
// the range the settings have everywhere else.
std::optional<float> playedStrength(double recorded)
{
    if (!std::isfinite(recorded))
        return std::nullopt;
    // A recorded 0 plays as 0.01.
    if (recorded == 0.0)
        return 0.01f;
    // 150 plays as 1.5; a value beyond the strength range is clamped to it.
    return clampStrength(float(recorded / 100.0)); // one far beyond a float's range is an infinity, clamped too
}

std::optional<float> playedWarmth(double recorded)
{
    if (!std::isfinite(recorded))
        return std::nullopt;
    // 100 plays as 0.5, 60 as 0.3; out-of-range values are clamped.
    return clampWarmth(float(recorded / 100.0 * 0.5));
}

int16_t WriteScriptParams(Globals* globals)
{
    FilterRecord* record = globals->filterRecord;
    DescriptorParameters* descriptors = record->descriptorParameters;
    bool canWrite = false;
    // A host without descriptor support, or one that cannot write, gets success with nothing
    // recorded.
    if (!HostDescriptorAvailable(descriptors, nullptr, &canWrite) || !canWrite)
        return resultNoError;
    const std::optional<FilterParameters> values = readParametersHandle(record);
    if (!values)
        return resultNoError;

    const WriteDescriptorProcs& procs = *descriptors->writeProcs;
    WriteDescriptorRef writer = procs.openWriter();
    if (!writer)
        return resultNoError;
    const double strength = recordedStrength(values->strength);
    const double warmth = recordedWarmth(values->warmth);
    // All four keys are written from one parameters snapshot; the writer's close result is the
    // call's result.
    procs.putBoolean(writer, actionKeyLayerOption, values->layerOption != 0);
    procs.putInteger(writer, actionKeyResolution, values->resolution);
    procs.putFloat(writer, actionKeyStrength, &strength);
    procs.putFloat(writer, actionKeyWarmth, &warmth);
    return HostCloseWriter(descriptors, record->handleProcs, &writer);
}

int16_t ReadScriptParams(Globals* globals)
{
    FilterRecord* record = globals->filterRecord;
    DescriptorParameters* descriptors = record->descriptorParameters;
    bool canRead = false;
    if (!HostDescriptorAvailable(descriptors, &canRead, nullptr) || !canRead)
        return resultNoError;

    const ReadDescriptorProcs& procs = *descriptors->readProcs;
    ReadDescriptorRef reader = procs.openReader(descriptors->descriptor, nullptr);
    if (!reader)
        return resultNoError;

    int16_t error = resultNoError;
    uint32_t key = 0;
    uint32_t type = 0;
    int32_t flags = 0;
    // Stops at the first failing read, when the reader is gone, or when no key remains.
    while (error == resultNoError && reader && procs.getKey(reader, &key, &type, &flags)) {
        if (key == actionKeyResolution) {
            int32_t value = 0;
            error = procs.getInteger(reader, &value);
            if (error == resultNoError)
                globals->resolution = value;
        } else if (key == actionKeyLayerOption) {
            bool value = false;
            error = procs.getBoolean(reader, &value);
            if (error == resultNoError)
                globals->mask = value;
        } else if (key == actionKeyStrength || key == actionKeyWarmth) {
            double value = 0.0;
            // On a failed read the played value is computed but not applied.
            error = procs.getFloat(reader, &value);
            const bool strength = key == actionKeyStrength;
            const std::optional<float> played = strength ? playedStrength(value) : playedWarmth(value);
            if (error == resultNoError && played)
                (strength ? globals->alpha : globals->secondAlpha) = *played;
        } else {
            // An unknown key ends the reading: the reader is closed, and an error other than a
            // missing key becomes the host result.
            error = HostCloseReader(descriptors, record->handleProcs, &reader);
            if (error != resultNoError && error != resultDescriptorKeyMissing)
                setResult(globals, error);
        }
    }
    // Closes the reader when the loop ended without the unknown-key close.
    if (reader)
        error = HostCloseReader(descriptors, record->handleProcs, &reader);

    // Runs even when reading failed, so the dialog choice is stored whatever the keys held.
    if (std::optional<FilterParameters> values = readParametersHandle(record)) {
        values->showDialog = HostPlayDialog(descriptors) ? 1 : 0;
        writeParametersHandle(record, *values);
    }
    return error;
}
