/*
 * Adapts PhotoEngine to FileDropTarget, one engine call per method, and routes a drop: refused
 * unless drops are accepted; a single path with no active list opens as the photo; otherwise every
 * path joins the list, which loads once.
 */
#include "shell/file_drop.h"

#include "engine/PhotoEngine.h"

bool EngineDropTarget::acceptsDrops()
{
    return engine_.IsDragDropEnabled();
}

int EngineDropTarget::listState()
{
    return engine_.batchState;
}

void EngineDropTarget::openPhoto(const std::string& path)
{
    engine_.LoadImageFromFile(path);
}

void EngineDropTarget::addToList(const std::string& path)
{
    engine_.AddImageToListFiles(path);
}

void EngineDropTarget::loadList()
{
    engine_.LoadBatching();
}

bool dispatchFileDrop(FileDropTarget& target, const std::vector<std::string>& paths)
{
    if (!target.acceptsDrops())
        return false;
    if (paths.empty())
        return true;
    // Two or more files, or one while a list is active, take the list path.
    if (paths.size() == 1 && target.listState() == 0) {
        target.openPhoto(paths.front());
        return true;
    }
    for (const std::string& path : paths)
        target.addToList(path);
    target.loadList();
    return true;
}
