// The exported functions of a Corvalle.so loaded at run time, as an embedding
// application uses the plug-in.
#pragma once

#include "filter/Corvalle.h"

#include <memory>
#include <string>

class PluginLibrary {
public:
    // Loads the plug-in at `path` and looks up its eight functions. Null, with
    // the reason in `error`, when it cannot be loaded or lacks one of them.
    static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string& error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    decltype(&::createInstance) createInstance = nullptr;
    decltype(&::processImageFromFile) processImageFromFile = nullptr;
    decltype(&::processImageFromArray) processImageFromArray = nullptr;
    decltype(&::showPluginWithImage) showPluginWithImage = nullptr;
    decltype(&::getSettingsInJson) getSettingsInJson = nullptr;
    decltype(&::setSettingsFromJson) setSettingsFromJson = nullptr;
    decltype(&::getPluginVersion) getPluginVersion = nullptr;
    decltype(&::clearInstance) clearInstance = nullptr;

private:
    explicit PluginLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// Loads the plug-in at `path` (a bare name counts as one in the current
// folder) for the life of the process. Null, with the reason in `error`, when
// it cannot be loaded.
void* loadPluginLibrary(const std::string& path, std::string& error);

// The plug-in of the bundle beside the running program:
// <program's folder>/Corvalle.plugin/Contents/Linux/Corvalle.so. Empty when
// the program's own path is unknown.
std::string pluginBesideProgram();
