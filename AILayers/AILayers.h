// AILayers: the object through which the editor uses one neural network.
//
// One facade serves one model. It owns the model back-end (ModelLogic) that
// loads the network and runs it on an OpenCL device, and adds what the editor
// needs around it: initialisation from the settings, loading from bytes in
// memory, single predictions, the tiled whole-image prediction with its own
// output image, one collected error text, information texts and a debug log.
//
// Member definitions are split by feature:
//   AILayers.cpp              construction, settings, model, information, texts
//   AILayers_predict.cpp      single predictions (one, two, three inputs, async)
//   AILayers_tiles.cpp        tiled whole-image prediction (float forms)
//   AILayers_tiles8.cpp       tiled prediction of 8-bit photos
//
// Failures inside the facade are texts, collected in `errorText` and returned
// (with the back-end's messages) by getErrorText. The one exception that
// leaves a call is AILayersException, the refusal of a second tiled
// prediction while one runs anywhere in the program.
//
// Threads: a facade has no lock; its owner never uses one facade from two
// threads at once. The re-entry guard of the tiled prediction and the
// back-end's collected messages are program-wide.
#pragma once

#include "NNInference/image_template.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

class ModelLogic;

// Selects the model back-end and the type of the model resources. OpenCL is
// the only value with a back-end; every other value gives a facade without one.
enum class ModelSystem : int {
    OpenCL = 3,
};

// Progress of a tiled prediction: called before each tile with the share of
// tiles already started (0 to below 100) and once more with exactly 100 at
// the end, when its answer is ignored. Returning true cancels the prediction.
using PredictProgressCallback = bool (*)(void* context, float percent);

// Thrown by the tiled prediction when another one is in progress anywhere in
// the program; the refused call changes nothing.
class AILayersException : public std::exception {
public:
    ~AILayersException() override = default;
    const char* what() const noexcept override;
};

class AILayers {
public:
    // For ModelSystem::OpenCL a back-end that already finds the OpenCL
    // devices; for any other value none, and "AILayersClass: modelLogic is
    // null!" waits in the error text.
    AILayers(int deviceIndex, std::string modelName, ModelSystem modelSystem);
    // Deletes the back-end; releases the tiled prediction's output images.
    ~AILayers();
    AILayers(const AILayers&) = delete;
    AILayers& operator=(const AILayers&) = delete;

    //-------------------------------------------------------------------------
    // Set-up and model
    //-------------------------------------------------------------------------

    // Reads "AILayers"/"tilessplit" and "AILayers"/"logging", keeps the
    // product name and copies "AI000Mac000000" into buildText (the caller
    // provides at least 1000 bytes).
    void initializeAILayers(const char* productName, char* buildText);
    // The back-end's engine information into `text` (when not null; at most
    // 999 characters and a zero) and the number of OpenCL devices into
    // deviceCount. Keeps productName for later queries.
    void getNNEngineInformation(const char* productName, char* text, int* deviceCount);
    // 1.019.
    float getAILayersVersion();
    // Loads a model file from memory. The caller keeps `data` alive and
    // unchanged until the model is unloaded or the facade is deleted.
    bool loadModel(const char* data, unsigned int size, const char* first, const char* second);
    bool modelLoaded();
    // Every layer runs again on the next prediction.
    void invalidateCache();

    //-------------------------------------------------------------------------
    // Single predictions
    // Results point into the back-end's output (except `predict`, whose copy
    // the caller frees with delete[]): valid until the next prediction through
    // this facade or the unload of its model; null on failure. The caller
    // knows its model's output channel count.
    //-------------------------------------------------------------------------

    float* predict(const float* pixels, unsigned int width, unsigned int height, unsigned int channels, bool flag);
    // The fifth argument is not read.
    float* predictFloat(const float* pixels, unsigned int width, unsigned int height, unsigned int channels, bool,
                        bool invalidate);
    float* predict2InputsFloat(const float* first, const float* second, unsigned int width, unsigned int height,
                               unsigned int channels);
    float* predict3InputsFloat(image_template<float> first, image_template<float> second,
                               image_template<float> third);
    // `done` tells whether a result came.
    float* predictFloatAsync(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                             bool& done);

    //-------------------------------------------------------------------------
    // Tiled whole-image prediction
    // The photo is cut into overlapping square tiles of window*|k| pixels,
    // stepped by step*|k|, each shrunk by |k| for the network and its output
    // enlarged back (k < 0: the detail lost by shrinking is restored). The
    // result has the photo's width and height and the network's output
    // channels; it belongs to the facade and stays valid until the next tiled
    // prediction through it or deallocateImage. Every failure or cancel gives
    // an empty result and (except a cancel) a text in the error text.
    // Throws AILayersException while another tiled prediction runs.
    //-------------------------------------------------------------------------

    // `image` is a view of the caller's photo. Returns a view of predictionImage.
    image_template<float> predictByTilesFloat(image_template<float> image, int window, int step, int k,
                                              PredictProgressCallback progress, void* context);
    // Returns predictionImage's samples, or null.
    float* predictByTilesFloat(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                               int window, int step, int k, PredictProgressCallback progress, void* context);
    // For 8-bit RGB photos: samples scaled by inScale into the network, its
    // output converted to bytes (the argmax channel index, or each value times
    // outScale, rounded and clamped). Returns predictionImage8's samples, or
    // null. No re-entry guard, no log lines, no settings.
    unsigned char* predictByTiles(const unsigned char* pixels, unsigned int width, unsigned int height,
                                  unsigned int channels, int window, int step, bool argmax, float inScale,
                                  float outScale, int k, PredictProgressCallback progress, void* context);

    //-------------------------------------------------------------------------
    // Texts
    //-------------------------------------------------------------------------

    // -12: the build date; -11: the build text. Any other code: the back-end's
    // collected messages, then "\n" and the facade's own text when it has one;
    // both are emptied.
    std::string getErrorText(int code);
    // "Model version: <timestamp>   GPURAM: <MiB> Mb". Arguments not read.
    std::string getModelInformation(const char*, int);
    // The model timestamp in decimal into `text`. The first two are not read.
    void getModelInformation(const char*, int, char* text);
    // The back-end's engine information for the kept product name.
    std::string getDeviceName(int* deviceCount);

    //-------------------------------------------------------------------------
    // Release
    //-------------------------------------------------------------------------

    // Releases the tiled prediction's float output image.
    void deallocateImage();
    // Unloads the network; the facade and its back-end can load a model again.
    void deallocateModel();
    void deallocate();

    //-------------------------------------------------------------------------
    // Fields
    //-------------------------------------------------------------------------

    // The facade's own collected messages.
    std::string errorText;
    // None when the ModelSystem has no back-end.
    std::unique_ptr<ModelLogic> modelLogic;
    // Completed tiled predictions, mirrored in "AILayers"/"tilessplit".
    int32_t tilesSplit = 0;
    bool loggingEnabled = false;
    // Output of the 8-bit tiled prediction.
    image_template<unsigned char> predictionImage8;
    // Output of the float tiled prediction; the facade owns its samples.
    image_template<float> predictionImage;
    // The product's title, handed to the back-end's engine information.
    std::string productName;

private:
    void log(const std::string& text) const;
};
