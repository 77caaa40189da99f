// processImageFromFile: retouch an image file and write the result to a file.
//
// processImageFromFile(instance, input, output, ...)
//   refuseNonFiniteSettings  NaN or infinite strength or warmth: refused
//   narrowWidePath       UTF-32 -> UTF-8; a non-Unicode character fails the call
//   loadPhotoFile        the engine's own file intake (regular files only,
//                        damaged and too large photos refused, metadata and
//                        profile kept)
//   photoTooSmallReason  a photo too small to retouch: refused before any
//                        folder is made or anything computed
//   outputTargetFor      target file and the folder to make (engine/OutputTarget.h)
//   saveFormatProblem    a format that cannot hold the photo: refused before
//                        any folder is made or anything computed
//   ensureFolder         one level, 0777 (the umask applies); a file in its
//                        place is no folder
//   bindSettings         resolution choice, strength, warmth (clamped)
//   SaveImage(synchronous)  prediction, blend and file write before it returns,
//                        with the photo as output whatever the layer option
// Nothing it raised for a window stays behind (WindowlessCall).
#include "filter/exported_api.h"

#include "engine/OutputTarget.h"
#include "engine/RetouchableSize.h"
#include "engine/SaveFormats.h"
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

// A file holds the retouched photo: an array call's layer option, which
// stays in the instance, would make the engine output the soft-light layer,
// whose alpha a file of hosted mode drops (a flat grey file).
class PhotoOutputDuringSave {
public:
    explicit PhotoOutputDuringSave(CorvalleInstance& instance) : instance_(instance)
    {
        instance_.engine->SetMask(instance_.photoOutput);
    }
    ~PhotoOutputDuringSave() { instance_.engine->SetMask(instance_.layerOption); }
    PhotoOutputDuringSave(const PhotoOutputDuringSave&) = delete;
    PhotoOutputDuringSave& operator=(const PhotoOutputDuringSave&) = delete;

private:
    CorvalleInstance& instance_;
};

bool loadPhotoFile(PhotoEngine& engine, const std::string& path)
{
    StandaloneDuringLoad standalone(engine);
    return engine.LoadMainTextureFromFile(path);
}

std::string withReason(const std::string& line, const std::string& reason)
{
    return reason.empty() ? line : line + ": " + reason;
}

const char* const kNotUnicode = "the path holds a character that is not Unicode";

int process(CorvalleInstance& instance, const NarrowedPath& input, const NarrowedPath& output, int32_t resolution,
            unsigned int saveFlags, CorvalleProgressCallback progress, float strength, float warmth)
{
    // One line, naming the path at fault.
    if (!input.valid) {
        printConsoleLine(withReason("Error loading the image " + input.text, kNotUnicode));
        return CORVALLE_LOAD_FAILED;
    }
    if (!output.valid) {
        printConsoleLine(withReason("Error in the output path " + output.text, kNotUnicode));
        return CORVALLE_LOAD_FAILED;
    }

    PhotoEngine& engine = *instance.engine;
    instance.startNewPhoto();
    if (!loadPhotoFile(engine, input.text)) {
        printConsoleLine(withReason("Error loading the image " + input.text, engine.intakeFailure));
        return CORVALLE_LOAD_FAILED;
    }
    const std::string tooSmall = photoTooSmallReason(engine.imageHandler.image.width, engine.imageHandler.image.height);
    if (!tooSmall.empty()) {
        printConsoleLine(withReason("Error loading the image " + input.text, tooSmall));
        return CORVALLE_LOAD_FAILED;
    }

    const OutputTarget target = outputTargetFor(input.text, output.text);
    if (!target.file.empty()) {
        const std::string formatProblem = saveFormatProblem(target.file);
        if (!formatProblem.empty()) {
            printConsoleLine(withReason("Error saving the image " + target.file, formatProblem));
            return CORVALLE_SAVE_FAILED;
        }
    }
    if (!target.folder.empty()) {
        std::string why;
        const FolderState folder = ensureFolder(target.folder, &why);
        if (target.besideInput) {
            if (folder == FolderState::Failed) {
                printConsoleLine("Error creating newPath " + target.folder + " (" + why + ")");
                return CORVALLE_FOLDER_NOT_CREATED;
            }
        } else if (folder == FolderState::Created) {
            printConsoleLine("Output path doesn't exists, creating output path " + target.folder);
        } else if (folder == FolderState::Failed) {
            printConsoleLine("Error creating output path " + target.folder + " (" + why + ")");
            return CORVALLE_FOLDER_NOT_CREATED;
        }
    }
    if (target.file.empty())
        return CORVALLE_OUTPUT_IS_FOLDER;

    instance.bindSettings(resolution, strength, warmth);
    const bool verbose = (saveFlags & 0xFFu) != 0;
    {
        PhotoOutputDuringSave photoOutput(instance);
        engine.SaveImage(target.file, verbose, true, progress);
    }
    if (!engine.saveWritten) {
        printConsoleLine(withReason("Error saving the image " + target.file, engine.saveError));
        return CORVALLE_SAVE_FAILED;
    }
    return CORVALLE_DONE;
}

} // namespace

CORVALLE_EXPORT int processImageFromFile(CorvalleInstance* instance, const wchar_t* inputPath,
                                         const wchar_t* outputPath, int32_t resolution, unsigned int saveFlags,
                                         CorvalleProgressCallback progress, float strength, float warmth)
{
    if (!instance || !inputPath || !outputPath || refuseNonFiniteSettings(strength, warmth))
        return CORVALLE_INVALID_ARGUMENT;
    try {
        const WindowlessCall windowless(*instance->engine);
        return process(*instance, narrowWidePath(inputPath), narrowWidePath(outputPath), resolution, saveFlags,
                       progress, strength, warmth);
    } catch (...) {
        printConsoleLine("Exception during plug-in processing");
        return CORVALLE_PROCESSING_EXCEPTION;
    }
}
