// The settings a user chose in the plug-in's window, from the settings JSON
// of getSettingsInJson: {"Alpha1":strength,"Alpha2":warmth,"Layer":0|1,"Scale":face size}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct EditorSettings {
    float strength = 1.0f;
    float warmth = 0.0f;
    // The face-size class; -1 when none was chosen (the photo at full size).
    int32_t faceSize = -1;
    // "Soft Light Layer" ticked: wanted the retouch as a layer of its own,
    // which no file function writes.
    bool layer = false;
};

// Nothing when the text is not such an object (a member missing, a number
// out of range or not finite). "Layer" may be missing (not ticked).
std::optional<EditorSettings> parseEditorSettings(const std::string& json);
