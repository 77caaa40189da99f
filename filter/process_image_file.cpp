// processImageFromFile: retouch an image file and write the result to a file.
//
// processImageFromFile(instance, input, output, ...)
//   narrowWidePath       UTF-32 -> UTF-8; a non-Unicode character fails the load
//   loadPhotoFile        the engine's own file intake (metadata, profile kept)
//   outputTargetFor      target file and the folder to make (engine/OutputTarget.h)
//   ensureFolder         one level, 0777 (the umask applies)
//   bindSettings         resolution choice, strength, warmth
//   SaveImage(synchronous)  prediction, blend and file write before it returns
#include "filter/exported_api.h"

#include "engine/OutputTarget.h"
#include "filter/CorvalleInstance.h"
#include "filter/wide_path.h"

namespace {

// The engine reads files only in standalone mode, while this interface keeps
// it hosted (the window applies and the array path hands over buffers). So it
// is standalone for the load alone; no thread runs meanwhile.
class StandaloneDuringLoad {
public:
    explicit StandaloneDuringLoad(PhotoEngine& engine) : engine_(engine), wasStandalone_(engine.standaloneMode)
    {
        engine_.standaloneMode = true;
    }
    ~StandaloneDuringLoad() { engine_.standaloneMode = wasStandalone_; }
    StandaloneDuringLoad(const StandaloneDuringLoad&) = delete;
    StandaloneDuringLoad& operator=(const StandaloneDuringLoad&) = delete;

private:
    PhotoEngine& engine_;
    bool wasStandalone_;
};

bool loadPhotoFile(PhotoEngine& engine, const std::string& path)
{
    StandaloneDuringLoad standalone(engine);
    return engine.LoadMainTextureFromFile(path);
}

int process(CorvalleInstance& instance, const NarrowedPath& input, const NarrowedPath& output, int32_t resolution,
            unsigned int saveFlags, CorvalleProgressCallback progress, float strength, float warmth)
{
    if (!input.valid || !output.valid) {
        printConsoleLine("Error loading the image " + input.text);
        const NarrowedPath& invalid = input.valid ? output : input;
        printConsoleLine("Invalid character in the path " + invalid.text);
        return CORVALLE_LOAD_FAILED;
    }

    PhotoEngine& engine = *instance.engine;
    instance.startNewPhoto();
    if (!loadPhotoFile(engine, input.text)) {
        printConsoleLine("Error loading the image " + input.text);
        return CORVALLE_LOAD_FAILED;
    }

    const OutputTarget target = outputTargetFor(input.text, output.text);
    if (!target.folder.empty()) {
        const FolderState folder = ensureFolder(target.folder);
        if (target.besideInput) {
            if (folder == FolderState::Failed) {
                printConsoleLine("Error creating newPath " + target.folder);
                return CORVALLE_FOLDER_NOT_CREATED;
            }
        } else if (folder == FolderState::Created) {
            printConsoleLine("Output path doesn't exists, creating output path " + target.folder);
        } else if (folder == FolderState::Failed) {
            printConsoleLine("Error creating output path " + target.folder);
            return CORVALLE_FOLDER_NOT_CREATED;
        }
    }
    if (target.file.empty())
        return CORVALLE_OUTPUT_IS_FOLDER;

    instance.bindSettings(resolution, strength, warmth);
    const bool verbose = (saveFlags & 0xFFu) != 0;
    engine.SaveImage(target.file, verbose, true, progress);
    if (!engine.saveWritten) {
        printConsoleLine("Error saving the image " + target.file);
        return CORVALLE_SAVE_FAILED;
    }
    return CORVALLE_DONE;
}

} // namespace

CORVALLE_EXPORT int processImageFromFile(CorvalleInstance* instance, const wchar_t* inputPath,
                                         const wchar_t* outputPath, int32_t resolution, unsigned int saveFlags,
                                         CorvalleProgressCallback progress, float strength, float warmth)
{
    if (!instance || !inputPath || !outputPath)
        return CORVALLE_INVALID_ARGUMENT;
    try {
        return process(*instance, narrowWidePath(inputPath), narrowWidePath(outputPath), resolution, saveFlags,
                       progress, strength, warmth);
    } catch (...) {
        printConsoleLine("Exception during plug-in processing");
        return CORVALLE_PROCESSING_EXCEPTION;
    }
}
