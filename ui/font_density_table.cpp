// The side table of font densities: one entry per font source of an atlas.
//
// AddFont copies the caller's configuration into the atlas's ConfigData, so an
// entry is keyed by the atlas and the source's index there, and remembers what
// the copy looked like (font bytes, size, destination font). An entry whose
// source no longer looks like that (the atlas was cleared and refilled) is
// stale: it is ignored and dropped at the next change for that atlas.
#include "ui/font_density.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

struct SourceKey {
    const ImFontAtlas* atlas = nullptr;
    int index = -1;
    const void* fontData = nullptr;
    int fontDataSize = 0;
    int fontNo = 0;
    float sizePixels = 0.0f;
    const ImFont* destination = nullptr;
    bool merged = false;

    bool operator==(const SourceKey& other) const
    {
        return atlas == other.atlas && index == other.index && fontData == other.fontData
            && fontDataSize == other.fontDataSize && fontNo == other.fontNo && sizePixels == other.sizePixels
            && destination == other.destination && merged == other.merged;
    }
};

struct Entry {
    SourceKey key;
    float density = 1.0f;
};

struct DensityTable {
    std::mutex mutex;
    std::vector<Entry> entries;
};

DensityTable& table()
{
    static DensityTable densities;
    return densities;
}

SourceKey keyOf(const ImFontAtlas* atlas, int index)
{
    SourceKey key;
    key.atlas = atlas;
    key.index = index;
    if (index < 0 || index >= atlas->ConfigData.Size)
        return key;
    const ImFontConfig& source = atlas->ConfigData[index];
    key.fontData = source.FontData;
    key.fontDataSize = source.FontDataSize;
    key.fontNo = source.FontNo;
    key.sizePixels = source.SizePixels;
    key.destination = source.DstFont;
    key.merged = source.MergeMode;
    return key;
}

bool isCurrent(const Entry& entry)
{
    return entry.key == keyOf(entry.key.atlas, entry.key.index);
}

// Drops the atlas's stale entries and any entry for `replaced`, which a new
// entry takes over. Call holding the table's mutex.
void dropOutdatedEntries(std::vector<Entry>& entries, const SourceKey& replaced)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                      [&replaced](const Entry& entry) {
                          return entry.key == replaced || (entry.key.atlas == replaced.atlas && !isCurrent(entry));
                      }),
        entries.end());
}

} // namespace

namespace ImGuiFontDensity {

ImFont* AddFont(ImFontAtlas* atlas, const ImFontConfig& config, float density)
{
    ImFont* font = atlas->AddFont(&config);
    atlas->FontBuilderIO = GetBuilder();
    Entry entry;
    entry.key = keyOf(atlas, atlas->ConfigData.Size - 1);
    entry.density = std::isfinite(density) && density > 0.0f ? density : 1.0f;

    DensityTable& densities = table();
    std::lock_guard<std::mutex> lock(densities.mutex);
    dropOutdatedEntries(densities.entries, entry.key);
    densities.entries.push_back(entry);
    return font;
}

float GetSourceDensity(const ImFontAtlas* atlas, int index)
{
    DensityTable& densities = table();
    std::lock_guard<std::mutex> lock(densities.mutex);
    const SourceKey key = keyOf(atlas, index);
    for (const Entry& entry : densities.entries)
        if (entry.key == key)
            return entry.density;
    return 1.0f;
}

void ClearSources(ImFontAtlas* atlas)
{
    // As ImFontAtlas::ClearInputData, but the custom rectangles (the mouse
    // cursors' and the lines' texels) stay registered: ImGui still looks
    // them up after the build when it draws its own cursor.
    for (ImFontConfig& source : atlas->ConfigData)
        if (source.FontData && source.FontDataOwnedByAtlas) {
            IM_FREE(source.FontData);
            source.FontData = nullptr;
        }
    const ImFontConfig* first = atlas->ConfigData.begin();
    const ImFontConfig* end = atlas->ConfigData.end();
    for (ImFont* font : atlas->Fonts)
        if (font->ConfigData >= first && font->ConfigData < end) {
            font->ConfigData = nullptr;
            font->ConfigDataCount = 0;
        }
    atlas->ConfigData.clear();
    DensityTable& densities = table();
    std::lock_guard<std::mutex> lock(densities.mutex);
    densities.entries.erase(std::remove_if(densities.entries.begin(), densities.entries.end(),
                                [atlas](const Entry& entry) { return entry.key.atlas == atlas; }),
        densities.entries.end());
}

} // namespace ImGuiFontDensity
