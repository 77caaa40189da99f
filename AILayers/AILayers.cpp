// AILayers: construction, settings, model loading, information and error
// texts. The predictions live in AILayers_predict.cpp and AILayers_tiles*.cpp.
#include "AILayers/AILayers.h"

#include "AILayers/ModelLogicOpenCL.h"
#include "AILayers/text_copy.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <iostream>

namespace {

// The build text and build date answer getErrorText's codes -11 and -12, and the build text is
// also copied out by initializeAILayers.
constexpr const char* buildText = "AI000Mac000000";
constexpr const char* buildDate = "Jul 28 2023";
constexpr float engineVersion = 1.019f;

} // namespace

const char* AILayersException::what() const noexcept
{
    return "AILayers exception: No multithreading allowed!!!";
}

AILayers::AILayers(int deviceIndex, std::string modelName, ModelSystem modelSystem)
{
    // Only OpenCL builds a back-end; any other value leaves modelLogic null, and every later call
    // that needs the back-end returns an empty or false result.
    if (modelSystem == ModelSystem::OpenCL)
        modelLogic = std::make_unique<ModelLogicOpenCL>(deviceIndex, std::move(modelName));
    if (!modelLogic)
        errorText += "AILayersClass: modelLogic is null!";
}

// The output images are the facade's own: releasing them here costs a caller
// that already called deallocateImage nothing, and one that did not no memory.
AILayers::~AILayers()
{
    predictionImage.release();
    predictionImage8.release();
}

void AILayers::initializeAILayers(const char* product, char* buildTextOut)
{
    // A corrupt setting must not end a host call: it reads as the default.
    tilesSplit = getFromRegIntOr("AILayers", "tilessplit", 0);
    // Any nonzero stored value turns logging on; a value that cannot be read counts as 0 and turns
    // it off.
    loggingEnabled = getFromRegIntOr("AILayers", "logging", 0) != 0;
    // A null product becomes an empty string, so the c_str handed later to the back-end always
    // points to text.
    productName = product ? product : "";
    if (!modelLogic)
        std::cout << "AILayers::initializeAILayers - modelLogicNotInitialized!\n";
    else
        modelLogic->productName = productName;
    copyTextOut(buildText, buildTextOut);
}

void AILayers::getNNEngineInformation(const char* product, char* text, int* deviceCount)
{
    productName = product ? product : "";
    std::string information;
    // Without a back-end the copied text is empty and deviceCount is not written at all.
    if (modelLogic)
        information = modelLogic->getNNEngineInformation(productName.c_str(), deviceCount);
    copyTextOut(information, text);
}

float AILayers::getAILayersVersion()
{
    log("*** Checking version...");
    return engineVersion;
}

bool AILayers::loadModel(const char* data, unsigned int size, const char* first, const char* second)
{
    if (!modelLogic)
        return false;
    // Null name arguments reach the back-end as empty strings.
    return modelLogic->initModel(data, size, first ? first : "", second ? second : "");
}

bool AILayers::modelLoaded()
{
    return modelLogic && modelLogic->isLoaded();
}

void AILayers::invalidateCache()
{
    if (modelLogic)
        modelLogic->invalidateCache();
}

std::string AILayers::getErrorText(int code)
{
    // These two codes answer from constants and leave errorText untouched for a later call.
    if (code == -12)
        return buildDate;
    if (code == -11)
        return std::string(buildText).substr(4);

    std::string text = modelLogic ? modelLogic->getErrorText() : std::string();
    // The facade's own text follows the back-end's after a newline, and is then cleared, so each
    // message is reported once.
    if (!errorText.empty())
        text += "\n" + errorText;
    errorText.clear();
    return text;
}

std::string AILayers::getModelInformation(const char*, int)
{
    if (!modelLogic)
        return std::string();
    // Bytes become whole MiB, rounded down: 3,000,000 bytes gives 2.
    const uint64_t mebibytes = uint64_t(modelLogic->getModelRAM()) >> 20;
    return "Model version: " + std::to_string(modelLogic->getModelTimestamp()) +
           "   GPURAM: " + std::to_string(mebibytes) + " Mb";
}

void AILayers::getModelInformation(const char*, int, char* text)
{
    // Without a back-end an empty string is copied.
    copyTextOut(modelLogic ? std::to_string(modelLogic->getModelTimestamp()) : std::string(), text);
}

std::string AILayers::getDeviceName(int* deviceCount)
{
    if (!modelLogic)
        return std::string();
    // Uses the product name kept by initializeAILayers or getNNEngineInformation; it is empty
    // until one of them has run.
    return modelLogic->getNNEngineInformation(productName.c_str(), deviceCount);
}

void AILayers::deallocateImage()
{
    predictionImage.release();
}

void AILayers::deallocateModel()
{
    if (modelLogic)
        modelLogic->deallocate();
}

void AILayers::deallocate()
{
    // Unloads only the model; the output images stay until deallocateImage or the destructor.
    deallocateModel();
}

void AILayers::log(const std::string& text) const
{
    // Lines are written only after initializeAILayers has read a nonzero "logging" setting.
    if (loggingEnabled)
        addLineToTempLog("ailayers.log", text);
}
