// Exported functions that create, inspect and destroy an instance. The
// processing functions are in process_image_file.cpp, process_image_array.cpp
// and show_plugin_with_image.cpp.
#include "filter/exported_api.h"

#include "AILayers/AILayers.h"
#include "filter/CorvalleInstance.h"
#include "product/PhotoCreator.h"
#include "utils/control_characters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

void printConsoleLine(const std::string& text)
{
    // The names of the caller's files go into these lines as they are.
    const std::string line = controlCharactersShown(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

namespace {

// True the first time `text` is asked about in this process.
bool firstTimeSaid(const std::string& text)
{
    static std::mutex lock;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> guard(lock);
    return said.insert(text).second;
}

} // namespace

CORVALLE_EXPORT CorvalleInstance* createInstance(void)
{
    try {
        auto instance = std::make_unique<CorvalleInstance>();
        // Hosted mode, as the filter host: the window applies and the engine
        // waits for the verdict.
        instance->engine = std::make_unique<PhotoCreator>(false);
        PhotoEngine& engine = *instance->engine;
        engine.InitAILayers(ModelSystem::OpenCL);
        std::string failure, notices;
        if (!engine.loadNetworksTellingWhy(failure, notices)) {
            // No instance will ever open a window to show why: the console
            // line is the caller's only word of it.
            printConsoleLine(failure);
            return nullptr;
        }
        // What loading raised (a device index reset, a missing face-size
        // network) also waits for a window, which the caller may never open.
        // Said once in a process: a caller that makes an instance per photo
        // or per step would repeat it for each.
        if (!notices.empty() && firstTimeSaid(notices))
            printConsoleLine(notices);
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

CORVALLE_EXPORT void clearInstance(CorvalleInstance* instance)
{
    delete instance;
}

CORVALLE_EXPORT int getPluginVersion(void)
{
    return 1019;
}

CORVALLE_EXPORT void getSettingsInJson(CorvalleInstance* instance, char* buffer, int32_t size)
{
    if (!buffer || size < 1)
        return;
    std::memset(buffer, 0, size_t(size));
    if (!instance)
        return;
    try {
        const std::string json = instance->engine->GetSettingsInJson();
        std::memcpy(buffer, json.data(), std::min(json.size(), size_t(size) - 1));
    } catch (...) {
        // The buffer stays an empty text.
    }
}

CORVALLE_EXPORT int setSettingsFromJson(CorvalleInstance* instance, const char* json)
{
    if (!instance || !json)
        return CORVALLE_INVALID_ARGUMENT;
    try {
        return instance->engine->SetSettingsFromJson(json);
    } catch (...) {
        return -1;
    }
}
