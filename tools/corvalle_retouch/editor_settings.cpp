/*
 * Turns the settings JSON into EditorSettings. The text is parsed without exceptions, so malformed
 * text yields a value that is not an object. Each wanted member is read only when it is a finite
 * number. The whole object is refused when strength, warmth or face size is missing or out of
 * range.
 */
#include "tools/corvalle_retouch/editor_settings.h"

#include <nlohmann/json.hpp>

#include <cmath>

std::optional<EditorSettings> parseEditorSettings(const std::string& json)
{
    const nlohmann::json settings = nlohmann::json::parse(json, nullptr, false);
    if (!settings.is_object())
        return std::nullopt;
    const auto number = [&](const char* key) -> std::optional<double> {
        const auto found = settings.find(key);
        if (found == settings.end() || !found->is_number())
            return std::nullopt;
        const double value = found->get<double>();
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    };
    const std::optional<double> strength = number("Alpha1");
    const std::optional<double> warmth = number("Alpha2");
    const std::optional<double> scale = number("Scale");
    const std::optional<double> layer = number("Layer");
    // Scale must be a whole number from -1 to 3: 2.5 fails the trunc test, while 2.0 becomes
    // faceSize 2.
    if (!strength || !warmth || !scale || *strength < 0.0 || *strength > 2.0 || *warmth < 0.0 || *warmth > 0.5 ||
        *scale < -1.0 || *scale > 3.0 || *scale != std::trunc(*scale))
        return std::nullopt;
    EditorSettings chosen;
    chosen.strength = float(*strength);
    chosen.warmth = float(*warmth);
    chosen.faceSize = int32_t(*scale);
    chosen.layer = layer && *layer != 0.0;
    return chosen;
}
