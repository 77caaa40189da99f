// PhotoEngine: the image list, its thumbnail loader and the strip.
//
// Index of this file:
// [SECTION] List
// [SECTION] Thumbnail loader
// [SECTION] Strip
// [SECTION] Clearing
//
// AddImageToListFiles(path)       window's thread; one entry per path
// LoadBatching()                  starts the loader unless it runs; `more`
//                                 makes a running loader walk once more
// loader (thumbnailThread)        state 0 or 6 -> 2 (6 also resets entries)
//   per pass: the paths still without a thumbnail, copied under the lock
//   LoadBatchTextureFromFile      decoded outside the lock, texture made
//                                 under predictionLock
//   result stored by path under the lock: a vanished entry's texture is
//   released; an unreadable file is marked and the window drops it
//   ends, under the lock, only when no file came meanwhile
// ShowBatchImages()               every frame: the window's part of the list
//                                 processing, dropped files, the strip
// ClearBatching()                 processing and loader stopped and joined
//                                 first, then the thumbnails released
//
// The list's size changes only on the window's thread (adding, deleting,
// dropping unreadable files, clearing); the loader and the list processing
// change entries' fields, found again by path, holding the list's lock.
#include "engine/PhotoEngine.h"

#include "engine/ImGuiToast.h"
#include "engine/ImageListSteps.h"
#include "engine/one_line.h"
#include "engine/Thumbnail.h"
#include "platform/texture_store.h"
#include "utils/control_characters.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// What follows the last "/" or "\": a list shows the names of files chosen
// on any system, C:\photos\a.jpg as a.jpg. Control characters show as "?":
// a line feed in a name would draw its label over the thumbnail.
std::string entryName(const std::string& path)
{
    const size_t last = path.find_last_of("/\\");
    return controlCharactersShown(last == std::string::npos ? path : path.substr(last + 1));
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] List
//-----------------------------------------------------------------------------

bool listsPath(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

BatchImage* findEntry(std::vector<BatchImage>& entries, const std::string& path)
{
    for (BatchImage& entry : entries) {
        if (entry.path == path)
            return &entry;
    }
    return nullptr;
}

void PhotoEngine::AddImageToListFiles(std::string path)
{
    std::lock_guard<std::mutex> lock(imageList.lock);
    if (findEntry(batchImages, path))
        return;
    BatchImage entry;
    entry.path = path;
    entry.name = entryName(path);
    batchImages.push_back(std::move(entry));
}

bool PhotoEngine::IsDragDropEnabled()
{
    const int32_t state = batchState;
    return !imageHandler.image.data || state == 2 || state == 4;
}

void PhotoEngine::resetListEntryStates()
{
    std::lock_guard<std::mutex> lock(imageList.lock);
    for (BatchImage& entry : batchImages)
        entry.state = 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Thumbnail loader
//-----------------------------------------------------------------------------

namespace {

// The loader's result for one file, stored into the list by path.
void storeThumbnail(PhotoEngine& engine, BatchImage& thumbnail, bool made)
{
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(engine.imageList.lock);
        BatchImage* entry = findEntry(engine.batchImages, thumbnail.path);
        if (entry && !made) {
            engine.imageList.unreadable.push_back(thumbnail.path);
        } else if (entry && !entry->texture) {
            entry->texture = thumbnail.texture;
            entry->thumbWidth = thumbnail.thumbWidth;
            entry->thumbHeight = thumbnail.thumbHeight;
            stored = true;
        }
    }
    // Deleted (or given a thumbnail otherwise) while this one was made.
    if (!stored && thumbnail.texture) {
        std::lock_guard<std::mutex> lock(engine.predictionLock);
        Metal_ReleaseTexture(thumbnail.texture);
    }
}

// True when no entry is left that the loader could read.
bool onlyUnreadableLeft(const PhotoEngine& engine)
{
    return std::all_of(engine.batchImages.begin(), engine.batchImages.end(), [&](const BatchImage& entry) {
        return listsPath(engine.imageList.unreadable, entry.path);
    });
}

void runThumbnailLoader(PhotoEngine& engine)
{
    ImageListState& list = engine.imageList;
    {
        std::lock_guard<std::mutex> lock(list.lock);
        int32_t state = engine.batchState;
        if (state == 6) {
            for (BatchImage& entry : engine.batchImages)
                entry.state = 0;
        }
        if (state == 0 || state == 6)
            engine.batchState.compare_exchange_strong(state, 2);
    }
    while (true) {
        // Copies: the window's thread adds and deletes entries meanwhile.
        std::vector<BatchImage> waiting;
        {
            std::lock_guard<std::mutex> lock(list.lock);
            // Decided under the lock LoadBatching takes to set `more`, so a
            // file added now is either in this pass or starts a new loader.
            if (!engine.more || list.stopThumbnails) {
                engine.endThread = true;
                return;
            }
            engine.more = false;
            for (const BatchImage& entry : engine.batchImages) {
                if (!entry.texture && !listsPath(list.unreadable, entry.path))
                    waiting.push_back(entry);
            }
        }
        for (BatchImage& thumbnail : waiting) {
            if (list.stopThumbnails)
                break;
            try {
                const bool made = engine.LoadBatchTextureFromFile(&thumbnail, nullptr);
                storeThumbnail(engine, thumbnail, made);
            } catch (...) {
                // The entry stays without a thumbnail; the next pass tries again.
            }
        }
        std::lock_guard<std::mutex> lock(list.lock);
        if (onlyUnreadableLeft(engine) && !list.runActive)
            engine.batchState = 0;
    }
}

} // namespace

void PhotoEngine::LoadBatching()
{
    {
        std::lock_guard<std::mutex> lock(imageList.lock);
        more = true;
        if (thumbnailThread.joinable() && !endThread)
            return;
        endThread = false;
    }
    // That loader has ended; it takes the list's lock, so it is joined outside it.
    if (thumbnailThread.joinable())
        thumbnailThread.join();
    imageList.stopThumbnails = false;
    // The window reads the device; a later one makes the missing thumbnails.
    imageList.thumbnailDevice = metalDevice;
    try {
        thumbnailThread = std::thread([this] { runThumbnailLoader(*this); });
    } catch (const std::exception&) {
        endThread = true;
        recordError("Failed to load the thumbnails: thread constructor failed");
    }
}

bool PhotoEngine::LoadBatchTextureFromFile(BatchImage* entry, image_template<float>* out)
{
    if (!entry)
        return false;
    const ThumbnailPixels thumbnail = decodeThumbnail(entry->path);
    switch (thumbnail.result) {
    case ThumbnailResult::Made:
        break;
    case ThumbnailResult::Unreadable:
        return false;
    case ThumbnailResult::NoPixels:
        recordError("Failed to load image");
        return false;
    case ThumbnailResult::NoMemory:
        recordError("Not enough memory RAM!");
        return false;
    }
    const int width = thumbnail.size.width;
    const int height = thumbnail.size.height;
    entry->thumbWidth = width;
    entry->thumbHeight = height;
    {
        // The window's shell sets the device under this lock too.
        std::lock_guard<std::mutex> lock(predictionLock);
        if (metalDevice)
            Metal_CreateTextureFromBytes(metalDevice, &entry->texture, thumbnail.rgba.get(), width, height);
    }
    if (out) {
        if (!out->allocate(width, height, 4))
            return false;
        std::memcpy(out->data, thumbnail.rgba.get(), size_t(width) * size_t(height) * 4 * sizeof(float));
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Strip
//-----------------------------------------------------------------------------

namespace {

// `name` shortened in the middle until it fits `width` at the current font,
// so a long name keeps its end (number and extension) and never runs under
// the delete icon cut mid-letter.
std::string nameFitting(const std::string& name, float width)
{
    const float full = ImGui::CalcTextSize(name.c_str()).x;
    if (full <= width)
        return name;
    // From the share of the characters that fits, a step or two down.
    size_t characters = std::max<size_t>(3, size_t(float(characterCount(name)) * std::max(width, 0.0f) / full) + 1);
    std::string shown = shortenedInTheMiddle(name, characters);
    while (characters > 3 && ImGui::CalcTextSize(shown.c_str()).x > width)
        shown = shortenedInTheMiddle(name, --characters);
    return shown;
}

// A processed entry's label, over its thumbnail at the editor's text size
// (the strip draws at 0.65 of it). The thumbnail's child window cuts off
// whatever reaches past it, so the label is centred by its measured width,
// and on a thumbnail narrower than the label (a tall portrait's) it is made
// smaller until it fits rather than cut to "Already exis".
void drawProcessedLabel(const char* label, float imageLeft, int thumbWidth, unsigned panelHeight)
{
    constexpr float editorTextScale = 1.5384616f;
    ImGui::SetWindowFontScale(editorTextScale);
    float width = ImGui::CalcTextSize(label).x;
    // One pixel to spare: ImGui rounds a text's width up.
    const float room = float(thumbWidth) - 1.0f;
    if (width > room && room > 0.0f) {
        ImGui::SetWindowFontScale(editorTextScale * room / width);
        width = ImGui::CalcTextSize(label).x;
    }
    ImGui::SetCursorPosX(imageLeft + std::floor((float(thumbWidth) - width) * 0.5f));
    ImGui::SetCursorPosY(float(int(panelHeight / 2) - 5));
    ImGui::TextUnformatted(label);
    ImGui::SetWindowFontScale(1.0f);
}

} // namespace

void PhotoEngine::ShowBatchImages(int width, int height, int panelHeight)
{
    runImageListFrame(*this);

    if (batchState == 0)
        return;
    if (batchImages.empty()) {
        batchState = 0;
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(ImVec2(0.0f, float(height - panelHeight) - 0.5f * style.DisplayWindowPadding.y));
    ImGui::BeginChild("##showbatchimages", ImVec2(float(width), float(panelHeight)), false,
                      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                          ImGuiWindowFlags_AlwaysHorizontalScrollbar);
    const ImVec4 dark(0.1f, 0.1f, 0.1f, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, dark);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, dark);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, dark);
    bool loading = false;
    unsigned unused = 0;
    unsigned x = 0;
    ImGui::SetWindowFontScale(0.65f);
    // The size is read again each time: a delete icon removes its entry.
    for (size_t index = 0; index < batchImages.size(); ++index) {
        ImGui::SameLine();
        DrawBatchImage(int(index), unsigned(panelHeight), loading, unused, x);
    }
    ImGui::PopStyleColor(3);
    ImGui::SetWindowFontScale(1.0f);
    if (loading) {
        // In a child of its own, like a thumbnail: moved down to the strip's
        // middle on the thumbnails' line, the text would make the line reach
        // that far below the strip and bring up a vertical scroll bar.
        const char* const text = "     Loading...     ";
        ImGui::SameLine();
        ImGui::BeginChild("##loading", ImVec2(ImGui::CalcTextSize(text).x, 0.0f), false,
                          ImGuiWindowFlags_NoScrollbar);
        ImGui::SetCursorPosY(float(panelHeight / 2));
        ImGui::TextUnformatted(text);
        ImGui::EndChild();
    }
    ImGui::EndChild();
}

void PhotoEngine::DrawBatchImage(int index, unsigned panelHeight, bool& loading, unsigned& /*unused*/, unsigned& x)
{
    BatchImage entry;
    {
        // A copy: the loader fills entries' fields meanwhile.
        std::lock_guard<std::mutex> lock(imageList.lock);
        if (index < 0 || size_t(index) >= batchImages.size())
            return;
        entry = batchImages[size_t(index)];
    }
    if (!entry.texture) {
        loading = true;
        return;
    }
    const std::string number = std::to_string(index);
    ImGui::BeginChild(("##child" + number).c_str(), ImVec2(float(entry.thumbWidth), 0.0f), false,
                      ImGuiWindowFlags_NoScrollbar);
    if (DrawBatchImageHeader(index, &entry)) {
        {
            std::lock_guard<std::mutex> lock(predictionLock);
            Metal_ReleaseTexture(entry.texture);
        }
        // The editor closes the photo it shows.
        if (currentPath == entry.path)
            ClearImageData();
        {
            std::lock_guard<std::mutex> lock(imageList.lock);
            batchImages.erase(std::remove_if(batchImages.begin(), batchImages.end(),
                                             [&](const BatchImage& listed) { return listed.path == entry.path; }),
                              batchImages.end());
        }
        if (thumbnailThread.joinable())
            LoadBatching();
        ImGui::EndChild();
        return;
    }

    const bool processedEntry = entry.state == 3 || entry.state == 4;
    const float imageLeft = ImGui::GetCursorPosX();
    ImGui::Image(entry.texture, ImVec2(float(entry.thumbWidth), float(entry.thumbHeight)), ImVec2(0.0f, 0.0f),
                 ImVec2(1.0f, 1.0f), ImVec4(1.0f, 1.0f, 1.0f, processedEntry ? 0.3f : 1.0f), ImVec4(0, 0, 0, 0));
    const int32_t state = batchState;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && (state == 2 || state == 4))
        openPhotoFile(entry.path);
    ImGui::SameLine();
    x = unsigned(ImGui::GetCursorPosX());
    if (processedEntry)
        drawProcessedLabel(entry.state == 3 ? "Already exists" : "Completed", imageLeft, entry.thumbWidth,
                           panelHeight);
    ImGui::EndChild();
}

namespace {

// The tooltip with a shortened label's whole name, wrapped within the
// window: on one line a long name ran past the window's edge, its end out
// of sight.
void showWholeName(const std::string& name)
{
    constexpr float kWidestTooltip = 600.0f;
    const float wrap = std::min(ImGui::GetIO().DisplaySize.x - 20.0f, kWidestTooltip);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(name.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

} // namespace

bool PhotoEngine::DrawBatchImageHeader(int index, BatchImage* entry)
{
    const ImVec2 start = ImGui::GetCursorPos();
    bool clicked = false;
    const std::string number = std::to_string(index);
    if (ImGui::BeginTable(("##null" + number).c_str(), 2, ImGuiTableFlags_NoPadInnerX)) {
        ImGui::TableSetupColumn(("##one" + number).c_str(), ImGuiTableColumnFlags_WidthFixed,
                                float(entry->thumbWidth - 20));
        ImGui::TableSetupColumn(("##two" + number).c_str(), ImGuiTableColumnFlags_WidthFixed, 20.0f);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // A little room before the delete icon.
        const std::string label = nameFitting(entry->name, float(entry->thumbWidth - 20) - 4.0f);
        ImGui::TextUnformatted(label.c_str());
        if (label != entry->name && ImGui::IsItemHovered())
            showWholeName(entry->name);
        ImGui::TableNextColumn();
        const int32_t state = batchState;
        if (state == 4 || state == 2) {
            ImGui::Image(deleteIconTexture, ImVec2(20.0f, 20.0f));
            // The next thumbnail's icon takes this one's place at once: the
            // second press of a double click deleted it as well.
            clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left) &&
                      !ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        }
        ImGui::EndTable();
    }
    ImGui::SetCursorPosY(start.y + 20.0f + ImGui::GetStyle().ItemSpacing.y);
    return clicked;
}

//-----------------------------------------------------------------------------
// [SECTION] Clearing
//-----------------------------------------------------------------------------

void PhotoEngine::ClearBatching()
{
    // Threads first: neither may find its entries gone.
    stopListProcessing();
    imageList.stopThumbnails = true;
    if (thumbnailThread.joinable())
        thumbnailThread.join();
    imageList.stopThumbnails = false;
    more = false;
    endThread = false;

    std::vector<BatchImage> entries;
    {
        std::lock_guard<std::mutex> lock(imageList.lock);
        entries.swap(batchImages);
        imageList.unreadable.clear();
    }
    if (entries.empty())
        return;
    for (size_t i = entries.size(); i-- > 0;) {
        std::cout << "Releasing " << i << " " << entries[i].texture << "\n";
        if (entries[i].texture) {
            std::lock_guard<std::mutex> lock(predictionLock);
            Metal_ReleaseTexture(entries[i].texture);
        }
    }
    std::cout.flush();
    batchState = 0;
}
