// Files dropped on the editor window. One file while no image list is
// active opens in the editor; otherwise every file joins the image list,
// which then loads once. A drop the editor does not take now is ignored.
#pragma once

#include <string>
#include <vector>

class PhotoEngine;

// What a drop needs from the editor.
class FileDropTarget {
public:
    virtual ~FileDropTarget() = default;
    virtual bool acceptsDrops() = 0;
    // 0 while no image list is active.
    virtual int listState() = 0;
    virtual void openPhoto(const std::string& path) = 0;
    virtual void addToList(const std::string& path) = 0;
    virtual void loadList() = 0;
};

// The editor engine as a drop target: IsDragDropEnabled, batchState,
// LoadImageFromFile, AddImageToListFiles and LoadBatching.
class EngineDropTarget : public FileDropTarget {
public:
    explicit EngineDropTarget(PhotoEngine& engine) : engine_(engine) {}
    bool acceptsDrops() override;
    int listState() override;
    void openPhoto(const std::string& path) override;
    void addToList(const std::string& path) override;
    void loadList() override;

private:
    PhotoEngine& engine_;
};

// Hands the dropped `paths` (UTF-8, in the order dropped) to `target`.
// Returns false when the target refused the drop; a drop without files is
// taken and does nothing.
bool dispatchFileDrop(FileDropTarget& target, const std::vector<std::string>& paths);
