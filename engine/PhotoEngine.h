// PhotoEngine: the editor engine. One object holds one photo, its prediction
// and preview, the user's settings, the networks and the editor window's
// state. Products derive from it (PhotoCreator) and the hosts reach it only
// through its table of virtual operations, a few plain members and fields.
//
// Member definitions are split by feature (see the index atop each file):
//   PhotoEngine_Object.cpp      construction, release order, bindings,
//                               settings JSON, GPU menu, small members
//   PhotoEngine_Intake.cpp      photo intake, display image, textures, clearing
//   PhotoEngine_Toasts.cpp      raising toasts (drawing: ImGuiToast.cpp)
//   PhotoEngine_Models.cpp      inference facades and model loading
//   PhotoEngine_FaceSize.cpp    face-size estimate and network scale
//   PhotoEngine_FaceSizeSelector.cpp  the resolution selector (ImGui)
//   NetScale.cpp                portrait class and downscale factor rules
//   PhotoEngine_Prediction.cpp  prediction thread, progress and cancel
//   PhotoEngine_Output.cpp      full-resolution output
//   PhotoEngine_Saving.cpp      the save state machine and the file write
//   ConsoleCallback.cpp         the console progress bar of a save
//   BoundSettings.cpp           the bound settings put back after a window
//                               that was not applied
//   PhotoEngine_Window.cpp      window lifecycle and resources
//   PhotoEngine_Resources.cpp   theme, font and icon textures of a window
//   PhotoEngine_MainWindow.cpp  the main window: modals, start screen, the
//                               image list's bottom row, toasts
//   PhotoEngine_EditorScreen.cpp  the editor screen and the drawing hooks
//   PhotoEngine_ImageView.cpp   image view: fit, zoom glide, pan, strokes,
//                               cursors
//   PhotoEngine_MaskBrush.cpp   tool column, brush and eraser on the mask
//   PhotoEngine_Dialogs.cpp     progress and resolution dialogs
//   PhotoEngine_Feedback.cpp    the feedback dialog and its upload
//   PhotoEngine_About.cpp       the About button and its text
//   PhotoEngine_ImageList.cpp   image list, thumbnail loader and strip
//   PhotoEngine_ListProcessing.cpp  processing the list on batchThread
//   PhotoEngine_StandaloneSave.cpp  " Save ", " Save As " and the action row
//
// Threads: the host's thread creates, drives and deletes the engine and runs
// the window's frames. The prediction thread and the thumbnail loader hand
// textures and error texts over under `predictionLock`; counters and flags
// they share with the frames are atomic.
#pragma once

#include "NNInference/image_template.h"
#include "engine/BatchImage.h"
#include "engine/ImageHandler.h"
#include "engine/ImageListState.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class AILayers;
// Selects the model back-end; defined with the inference facade
// (ModelSystem::OpenCL = 3 is the one in use).
enum class ModelSystem : int;

// The engine's verdict. The window stays open and the prediction goes on
// exactly while it is Running or Applying.
enum class EngineStatus : int32_t {
    Running = 0,
    Failed = 1,    // a prediction or face-size estimate threw
    Closed = 2,    // closed or cancelled without applying
    Aborted = 3,   // the host aborted, or Cancel stopped the running work
    Applied = 4,   // the user applied and the result is ready
    Reloading = 5, // held while the model reloads, so a running prediction stops
    Applying = 6,  // apply in progress: the window shows "ProgressApply"
};

// The editor's tools, the values of PhotoEngine::tool.
enum class EditorTool : int32_t {
    Pan = 0,    // pan and zoom
    Brush = 1,  // paints the mask (more effect)
    Eraser = 2, // erases the mask (less effect)
};

// Squared distance of pixel (x, y) from the segment (x1, y1)-(x2, y2), the
// nearest point found in 256ths of the segment. Computed in 64 bits, with
// coordinates taken within +-2^24 (far beyond any photo), so long strokes over
// large photos never overflow.
int64_t pDistance(int x, int y, int x1, int y1, int x2, int y2);

// Progress of the engine's work: `context` is the engine, `percent` 0..100.
using ProgressCallback = void (*)(void* context, float percent);

// The default progress of a save: redraws a 70-character bar on standard
// output ("[====>   ] 50 %\r") and flushes it, and sets consoleBarDrawn of
// `engine` (the engine whose save it shows; may be null).
void ConsoleCallback(void* engine, float percent);
// Ends the bar's line, once the computation it showed is over: the next line
// (the caller's, or a save's failure) would otherwise overwrite the bar.
void EndConsoleBar();

class PhotoEngine {
public:
    // Every field at its initial value, FreeImage acquired, the bindings on the
    // engine's own variables, the settings folder made. No thread, no model.
    PhotoEngine();
    PhotoEngine(const PhotoEngine&) = delete;
    PhotoEngine& operator=(const PhotoEngine&) = delete;

    //-------------------------------------------------------------------------
    // Virtual operations. The hosts call them through this table, so their
    // order is part of the interface: never insert, remove or reorder.
    //-------------------------------------------------------------------------

    // Joins the engine's threads, clears the photo, releases the networks and
    // then the model bytes they point into, and releases FreeImage.
    virtual ~PhotoEngine();
    // Runs the editor window; returns the verdict. The first argument is not read.
    virtual EngineStatus Show(bool unused, bool modal);
    // One inference facade per model name.
    virtual void InitAILayers(ModelSystem system);
    // Adopts `data` (new float[], 3 floats per pixel, one spare pixel) as the
    // photo; the previous photo must have been cleared. Samples that are not
    // finite become finite (NaN 0, +inf 1, -inf 0). False, with the reason in
    // intakeFailure, when the buffer is refused, the photo needs more memory
    // than the process may use, or the per-photo buffers cannot be allocated.
    virtual bool LoadTexture(float* data, int width, int height, int channels);
    // A thumbnail of an image-list entry, and the image into `out` when given.
    virtual bool LoadBatchTextureFromFile(BatchImage* entry, image_template<float>* out);
    // Reads an image file as the photo (standalone mode only). False, with
    // the reason in intakeFailure, when it cannot be taken.
    virtual bool LoadMainTextureFromFile(std::string path);
    // The editor's open action: one path opens it, more go to the image list.
    virtual void LoadMainImage(std::vector<std::string> paths);
    // The blended photo (resultImage) as photo width x height RGBA floats into
    // `out`, rows from the top: negative channels (and NaN) become 0, values
    // above 1 stay, alpha 1; with keepsRange() only NaN becomes 0. False when
    // there is no result of the photo's size.
    virtual bool GetOutputImageNonMasked(float* out, bool flag);
    // The soft-light layer as photo width x height RGBA floats into `out`.
    // False when no prediction exists (or `out` is null); the base has no
    // layer and writes nothing.
    virtual bool GetOutputImageMasked(float* out, bool flag);
    // Computes the result at full resolution (UpdateImage(false, callback,
    // false), the mask overlay off meanwhile) and counts the call in the
    // setting "reluindex". True only when that computation produced a new
    // result (completedResults rose): then `out` is a new[] array of photo
    // width x height RGBA floats, owned by the caller, holding the soft-light
    // layer when the bound layer option (maskRef) is on, else the blended
    // photo. False leaves `out` as it was, or null when the array could not
    // be allocated or filled. The flag is not read.
    virtual bool GetOutputImage(float*& out, ProgressCallback callback, bool flag);
    // Initialises the facades and loads the secondary models.
    virtual bool LoadModelSystem(ModelSystem system);
    // Loads the retouch model while one is pending; true only when loaded now.
    virtual bool LoadModel(ModelSystem system, bool reload);
    // Hook after the networks and their bytes are released; nothing here.
    virtual void ClearHandles();
    // Drops the photo and everything made from it. Never throws.
    virtual void ClearImageData();
    // Hook at the end of ClearImageData; nothing here.
    virtual void PostClearImage();
    // 0 when `text` is strict JSON, -1 otherwise; the values are not applied.
    virtual int SetSettingsFromJson(std::string text);
    // {"Alpha1":strength,"Alpha2":warmth,"Layer":0|1,"Scale":resolution}
    virtual std::string GetSettingsInJson();
    // Bindings: the engine reads the setting through the caller's variable,
    // and the editor's controls write it, until the next binding of the same
    // setting. The variable must outlive that use.
    virtual void SetAlpha(float& value);
    virtual void SetSecondAlpha(float& value);
    virtual void SetSkinType(int& value);
    virtual void SetResolution(int& value);
    virtual void SetMask(bool& value);
    virtual void SetAutoMask(bool& value);
    // Raises a toast; texts are copied as they are (cut to 4095 bytes).
    virtual void SetToast(int milliseconds, const char* text, const char* title);
    // Saves the result of the photo to `path` (format from its extension: PNG
    // 8-bit RGBA, TIFF 16-bit, others 8-bit RGB; metadata and profile of the
    // photo's file). `callback` reports the computation's progress
    // (ConsoleCallback when null). `verbose` writes the file and the photo
    // size to standard output first. `synchronous` runs every step and writes
    // the file before returning (no window: the exported file processing);
    // otherwise the save only starts and the window's frames advance it
    // through UpdateSave. A save in progress is dropped. A target whose format
    // cannot hold the photo, or an existing file that may not be replaced,
    // is refused before anything is computed. The outcome is in saveWritten
    // (and saveError) once `saving` is clear; failures raise a toast.
    virtual void SaveImage(std::string path, bool verbose, bool synchronous, ProgressCallback callback);
    // Prediction and blend; nothing in the base.
    virtual void UpdateImage(bool display, ProgressCallback callback, bool force);
    virtual float FaceSizePredict();
    virtual int CalcNetDownscaleK(int base);
    virtual bool SwitchModelRevision();
    virtual bool RadioFaceSize();
    // No live icons in this product.
    virtual bool LiveIcons();
    // Hook after every frame; nothing here.
    virtual void PostWindowRender();
    // Drawing hooks of the screens; the base draws nothing and returns false.
    virtual bool PutToProgress();
    virtual bool PutToHeader();
    virtual bool PutSecondSlider();
    virtual bool ShowResolutionSelector();
    virtual void ShowProgressWindow();
    virtual void ShowMainImageEditor(int width, int height, int listPanelHeight);
    virtual void ShowNotHappyButton();
    virtual std::pair<int, int> WindowToImage(int x, int y, int width, int height);
    virtual float CalcScrollX(int x, int y, int imageX, int imageY, int width, int height);
    virtual float CalcScrollY(int x, int y, int imageX, int imageY, int width, int height);
    virtual void PrepareResources();
    // The per-photo buffers: mask (all 255), result and display image.
    virtual bool AllocateArrays();
    // Hook at the end of LoadTexture; true.
    virtual bool PostLoadTexture();
    // Makes the display and original textures (with a window) and starts the
    // prediction.
    virtual void PrepareImage();
    // The thumbnail strip. Called in every frame, with or without a list: it
    // also does the window's part of the list processing and of a standalone
    // save (opening the next photo, the status line, the end of a run).
    virtual void ShowBatchImages(int width, int height, int panelHeight);
    // Waits for the prediction thread to end; does not cancel it.
    virtual void StopNetProcessing();
    virtual void StartNetProcessingInThread();
    virtual void LoadMainWindow(int width, int height);
    virtual void ShowImages(int width, int height);
    virtual void LoginDialog();
    virtual std::string GetAboutMessage();
    virtual void ToolsButtons();
    // Drawing hook beside the image view; nothing here.
    virtual void RightButtons(int x, int height);
    // One step of the save started by SaveImage: 0 compute the output,
    // 1 convert it into a bitmap, 2 pass, 3 metadata, profile and flags, then
    // write the file and return to idle. A failure ends the save with a toast.
    virtual void UpdateSave(bool verbose);
    virtual void UpdateBrush(int x, int y, bool continuing);
    virtual void LoadButtonIcon(unsigned char* data, unsigned long size, void** texture);
    // Whether the last drawn ImGui item is hovered; false outside a frame.
    virtual bool DisableTranslate();

    //-------------------------------------------------------------------------
    // Plain members
    //-------------------------------------------------------------------------

    // [Window menu] Each takes effect for the next engine.
    // Stores the OpenCL device index "ailayersFlags".
    void switchGPU(int index);
    // Stores "DISABLE_GPU" = value; a negative value toggles the stored bit.
    void disableGPU(int value);
    // "0": the check-version item. The argument is not read.
    std::string CheckVersion(bool unused);
    bool CheckDlls();
    void InitUserData();
    // Raises an update notice at most once every 30 days.
    void UpdateMessage();

    // [Toasts]
    // How long an error toast stays: until it is clicked (ten hours).
    static constexpr int kErrorToastMs = 36000000;
    void SetToast(int milliseconds, std::string text, std::string title);
    // An error toast titled "<productTitle> Error".
    void raiseErrorToast(const std::string& text);
    // A save's failure: a toast titled "Saving failed!" for 30 seconds.
    void raiseSaveFailureToast(const std::string& text);
    // Toasts raised without a window would wait in the program-wide list for
    // a window that may never come (an embedder's failing calls pile them up
    // by the thousand). A call that runs without one collects the ids of the
    // toasts this engine raises meanwhile and removes them when it returns;
    // toasts raised before, meant for a window, stay.
    void beginCollectingToasts();
    // Ends the collection and hands over the ids collected.
    std::vector<uint64_t> endCollectingToasts();
    // LoadModelSystem, then LoadModel, for a caller whose user may never see
    // a window (an embedding application, the filter's run). True when both
    // loaded; what loading raised (a device index reset, a missing face-size
    // network, ...) then waits for a window, and is also in `notices`, one
    // console line (empty when nothing was raised). Otherwise false, with
    // `failure` the console line that says why: "The plug-in's networks
    // could not be loaded: " and, on one line, the toasts loading raised and
    // the retouch facade's error text. Those toasts are taken back: no
    // window will show them.
    bool loadNetworksTellingWhy(std::string& failure, std::string& notices);

    // [Photo intake]
    // Makes a texture of `rgba` into *texture and returns the previous id.
    void* LoadTextureFromBytes(float* rgba, void** texture, int width, int height);
    // Replaces the texture in *texture and retires the old one.
    void LoadTextureFromBytesLocal(float* rgba, void** texture, int width, int height);
    // The window's file drop of one file.
    void LoadImageFromFile(std::string path);
    // Opens the file in the editor (its textures made, its prediction
    // started), or raises the error toast "Failed to load image <path>",
    // with the reason in brackets when there is one.
    void openPhotoFile(const std::string& path);
    // The error toast "Failed to load image <path>" for a photo that did not
    // open, the path shortened for a toast, with the reason in brackets when
    // there is one.
    void raiseLoadFailureToast(const std::string& path, const std::string& reason);
    // Reads a file into an RGBA float image.
    bool LoadFloatTextureDataFromFile(std::string path, image_template<float>& out, bool unused);

    // [Model loading]
    std::vector<unsigned char> LoadResourceToVector(std::string name, ModelSystem system);
    void ErrorMessage(std::string title, std::string message);

    // [Prediction]
    // Stops the running prediction within one tile (status Reloading), reloads
    // the model while one is pending, sets Running and, with a photo, starts
    // a new run (processed cleared first when resetProcessed).
    void ReUpdateImage(bool resetProcessed);
    // The tiled prediction's progress callback; `context` is the engine. Sets
    // `progress`, passes the percentage on to progressCallback and returns
    // true (stop) once the status is neither Running nor Applying. A null
    // context changes nothing and returns false.
    static bool pluginProgressCallback(void* context, float percent);

    // [Window lifecycle]
    std::string GetTitle();
    void Prepare();
    bool LoadWindow(int width, int height);
    void Close();
    // True when no image list is active and the photo's profile changed since
    // the renderer last took it (ImageHandler::GetICC).
    bool IsICCChanged();

    // [Output] GetOutputImage's steps, which the list processing takes too.
    // Counts one full-resolution computation in the setting "reluindex".
    void countOutputComputation();
    // A new[] array of photo width x height RGBA floats, the caller's: the
    // soft-light layer when `layer`, else the blended photo. Null when it
    // cannot be allocated or filled.
    float* newOutputArray(bool layer);
    // Whether the output keeps the photo's range: a 32-bit float document
    // (bitDepth 32) gets its values above 1 and below 0 back, and every finite
    // value the retouch leaves alone bit for bit. Every other photo's output is
    // clamped to [0, 1], as the preview always is.
    bool keepsRange() const;

    // [Saving]
    // Ends a save wherever it is: idle, not busy, status text empty, its
    // output data and bitmap released. A cancel of the save belongs here too,
    // so the full-size buffers go at once.
    void endSave();
    // Runs the save in progress to its end at once (a window's close, or a
    // synchronous SaveImage); nothing without one.
    void finishSave(bool verbose);

    // [Image list] On the window's thread.
    // Stops the list processing and the loader (joined before any entry goes),
    // writes "Releasing <index> <texture>" per entry, releases the thumbnails
    // and empties the list; state 0.
    void ClearBatching();
    // Makes sure the thumbnail loader runs; files added meanwhile are picked
    // up by its next pass.
    void LoadBatching();
    // Appends an entry unless its path is listed; batchState is not changed.
    void AddImageToListFiles(std::string path);
    void DrawBatchImage(int index, unsigned panelHeight, bool& loading, unsigned& unused, unsigned& x);
    bool DrawBatchImageHeader(int index, BatchImage* entry);
    // Whether the window takes dropped files: no photo open, or a list in
    // state 2 or 4.
    bool IsDragDropEnabled();
    // The editor's action row in standalone mode, in place of Apply:
    // " Save " and " Save As " for a single photo (state 0), " Start
    // Processing " (2) or " Resume " (4) for a list.
    void ShowBatchInterface();
    // " Start Processing " and " Resume " (the editor's row and the start
    // screen): processes, on batchThread, every entry not yet done (state 0)
    // with the bound strength, warmth and resolution choice. Nothing outside
    // states 2 and 4, while a run or a save is going on, or with no entry.
    void startListProcessing();
    // Stops the list processing and joins batchThread: the progress window's
    // Cancel in state 3 and a resolution change during a run call it. Until
    // the join the status reads Aborted (a Running status is set to Aborted
    // here and back to Running after the join; a status the caller already set
    // to Aborted, or any other verdict, is left to the caller), so the photo
    // in progress stops at its next tile and the window is back within one
    // tile. Afterwards no run goes on, the entries keep their states (the
    // interrupted photo stays 0 and is not written), a list left in state 3 is
    // in state 4 (it can be resumed), `busy` is clear and the run's photo is
    // closed (the start screen offers " Resume "). Does nothing when no run
    // goes on. Never called holding the list's lock.
    void stopListProcessing();
    // Sets every entry back to "not processed" (" Start over again "), holding
    // the list's lock. Outputs already written stay: processed again, their
    // entries show "Already exists".
    void resetListEntryStates();

    // [Dialogs]
    // The body of the modal "Resolution Was Changed"; ends it.
    void ShowResolutionWasChangedQuestion();
    // The feedback modal; draws only while it is open.
    void ShowNotHappyWindow();
    // " Send photo ": the photo as PNG to the feedback service, the answer as
    // a toast. Runs to its end on the calling thread (bounded by the
    // connection and total time-outs of the settings).
    void SendFeedbackPhoto();

    //-------------------------------------------------------------------------
    // Fields, grouped by screen and feature
    //-------------------------------------------------------------------------

    // [Face size and network scale]
    float faceSizeEstimate = -1.0f;
    int32_t downscaleBase = 80;
    int32_t netDownscaleK = -1;
    int32_t faceInputWidth = 0;  // 256 once a photo is loaded
    int32_t faceInputHeight = 0; // 256 once a photo is loaded
    // An estimate has been made for the photo loaded (cleared for each photo).
    bool faceSizeEstimated = false;
    float scaleFactor = 100.0f;
    float previousScaleFactor = 100.0f;
    int32_t previousResolution = 0;
    // The selector's last read of the setting "scaleFactor" and the ImGui
    // context and frame it was made in: a frame that draws the selector twice
    // (the progress window over the editor) reads the settings file once.
    float storedScaleFactor = 100.0f;
    void* scaleReadContext = nullptr;
    int32_t scaleReadFrame = -1;

    // [UI resources]
    bool dirtIcons = false;
    bool liveMode = false;
    bool presetIcons = false;
    void* headerTexture = nullptr;
    void* swapIconTexture = nullptr;
    void* zoomIconTexture = nullptr;
    void* brushIconTexture = nullptr;
    void* eraserIconTexture = nullptr;
    void* deleteIconTexture = nullptr;
    void* faceSizeIconTextures[4] = {};
    void* handIconTextures[2] = {};
    void* presetIconTextures[3] = {};
    void* liveIconTextures[3] = {};

    // [Image view and mask brush]
    float fitScale = 1.0f;
    float zoomShown = 1.0f;
    float zoomTarget = 1.0f;
    float imageOriginX = 0.0f;
    float imageOriginY = 0.0f;
    int32_t shownWidth = 1;
    int32_t shownHeight = 1;
    bool showOriginal = false;
    bool showMask = false;
    bool maskToolsEnabled = true;
    bool toolsHidden = false;
    int32_t brushRadius = 10;
    int32_t tool = 0; // an EditorTool; the blend reads it under predictionLock
    // The user's mask, one byte per photo pixel: 255 full effect, 0 none.
    std::unique_ptr<uint8_t[]> mask;
    // Between frames of the view (per engine, so two engines never share a
    // stroke): the mouse position at the end of the previous frame, and
    // whether that frame painted or erased (the next step continues its line).
    float lastX = 0.0f;
    float lastY = 0.0f;
    bool isDown = false;
    // The image point a zoom glide keeps under the mouse, and the mouse
    // position it was taken at.
    struct ZoomAnchor {
        float mouseX = 0.0f, mouseY = 0.0f;
        float imageX = 0.0f, imageY = 0.0f;
        bool held = false;
    } zoomAnchor;
    // The view as the next frame will show it unless the window changes: a
    // photo pixel's size at zoom 1 (display x fit scale, 0 before any view),
    // the width of the room for the view, the view's size, the image's
    // distance from its top and the scroll within reach. A change of room
    // keeps the photo point at the centre.
    struct ViewFrame {
        float scale = 0.0f;
        float roomWidth = 0.0f;
        float width = 0.0f, height = 0.0f;
        float offset = 0.0f;
        float scrollX = 0.0f, scrollY = 0.0f;
    } lastView;
    // Where the last paint and the last erase step ended, in image pixels.
    struct BrushPoint {
        float x = -1.0f;
        float y = -1.0f;
    };
    BrushPoint lastPaintPos;
    BrushPoint lastErasePos;
    // Whether the last stroke step painted (true) or erased.
    bool lastStepPainted = false;
    // The cursor the view asked the window for in its last request (a
    // CursorKind value, -1 before any) and the ring's size for the brush and
    // the eraser.
    int32_t requestedCursor = -1;
    float requestedCursorSize = 0.0f;

    // [Status and progress]
    std::atomic<EngineStatus> status{EngineStatus::Running};
    std::atomic<float> progress{0.0f};
    std::atomic<bool> busy{false};
    std::string statusText;
    std::string progressTitle = "Progress";
    ProgressCallback progressCallback = nullptr;

    // [Photo and display image]
    ImageHandler imageHandler;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    // Display image size divided by photo size.
    float displayScale = 1.0f;
    // Blended photo at full resolution, 3 channels. Only the output's
    // computation (UpdateImage with display false) fills it; a preview
    // leaves it as it was.
    image_template<float> resultImage;
    // Full-resolution results written into resultImage so far. Whatever fills
    // resultImage in full (the output's blend in UpdateImage) raises it after the
    // write: GetOutputImage hands out only a result whose count rose during
    // its own call, so a failed or skipped computation never passes for a
    // retouched image.
    std::atomic<uint64_t> completedResults{0};
    // RGBA display image, displayWidth x displayHeight.
    image_template<float> displayImage;
    // File of the photo in the editor; empty for a host buffer.
    std::string currentPath;
    // Why the last photo offered (LoadTexture, LoadMainTextureFromFile) was
    // not taken, for a console line; empty once one is taken.
    std::string intakeFailure;
    // The network's output, one float per photo pixel; owned by the facade.
    float* prediction = nullptr;

    // [Textures] Ids of the texture store; written under predictionLock.
    // Metal device of the open window; without it no texture is made.
    void* metalDevice = nullptr;
    void* originalTexture = nullptr;
    void* displayTexture = nullptr;
    // Textures replaced or dropped by the engine; the renderer releases them
    // at the next frame start.
    void* retiredTextures[2] = {nullptr, nullptr};

    // [Product names and options]
    std::string productTitle;
    std::string displayName;
    std::string settingsSection;
    std::string versionText = " v.1.019";
    std::string layerName;
    std::string alphaName;
    std::string secondAlphaName;
    std::string autoMaskLabel;
    float alphaMax = 100.0f;
    float secondAlphaMax = 100.0f;
    bool resolutionEnabled = true;
    bool layerOptionEnabled = true;
    bool needsLayerMask = false;
    bool standaloneMode = false;
    // Bits per sample of the host's document (the filter sets it); 0 elsewhere.
    int32_t bitDepth = 0;

    // [Bound settings] Each binding points at the engine's own variable until
    // the caller binds one of its own. While a prediction may run, the
    // window's thread writes strength, warmth, the mask option, the resolution
    // choice and the bindings themselves holding predictionLock, under which
    // the prediction thread reads them (so do `showMask`, `tool`, the mask
    // bytes and `scaleFactor`).
    float* alphaRef = &ownAlpha;
    float* secondAlphaRef = &ownSecondAlpha;
    int32_t* skinTypeRef = &ownSkinType;
    int32_t* resolutionRef = &ownResolution; // 0 automatic, 1..3 fixed, -1 unset
    bool* maskRef = &ownMaskOption;          // soft-light layer option
    bool* autoMaskRef = &ownAutoMask;
    float ownAlpha = 1.0f;
    float ownSecondAlpha = 0.0f;
    bool ownMaskOption = false;
    bool ownAutoMask = false;
    int32_t ownResolution = -1;
    int32_t ownSkinType = 2;

    // [Errors] Written and read under predictionLock while threads run.
    bool errorFlag = false;
    std::string errorText;
    std::string errorTitle;
    // Counts the writes of setErrorText, appendErrorText and recordError, so
    // a caller tells a text its own call wrote from an older one.
    std::atomic<uint64_t> errorTextWrites{0};

    // [Models]
    // Bundle resource names: index 0 the retouch network, 1 the face size.
    std::vector<std::string> modelNames;
    // Model file bytes per model name; the networks point into them, so they
    // stay unmoved while a network holds them.
    std::vector<std::vector<unsigned char>> modelBytes;
    // One inference facade per model name, owned.
    std::vector<AILayers*> aiLayers;
    int32_t onlineModel = 0;
    int32_t modelRevision = -1;
    int32_t modelLoadPending = -1;
    char buildText[1024] = {};

    // [Prediction]
    std::mutex predictionLock;
    std::atomic<int32_t> pendingPredictions{0};
    std::atomic<bool> processed{false};
    // A blend of the current prediction has been drawn: Apply may end the
    // window. Cleared when a photo is loaded or cleared, a model loaded and a
    // prediction run started, so Apply never takes an earlier result.
    std::atomic<bool> resultReady{false};
    std::thread netThread;
    std::thread modelThread;

    // [Editor screen]
    bool previewUpdateRequested = false;
    bool blendSliderActive = false;
    float blendSliderValue = 0.0f;
    bool enterPressed = false;
    // Enter went down while a text field took the typing: until it is
    // released it is the field's, not Apply.
    bool enterHeldForTextField = false;
    // A dialog that answers the keys itself is open (" Not happy? ", the
    // resolution question): the editor dimmed behind it takes no shortcut
    // and no Enter. The progress windows leave the keys to the editor: Enter
    // there applies once the prediction is ready.
    bool dialogHasTheKeys = false;
    // The left button's latest press was the second of a double click.
    // " Clear List ", which acts on the release, ignores it: the first click
    // of a double click on a list photo's " Cancel " put it under the mouse.
    bool pressIsDoubleClick = false;
    bool originalButtonEnabled = true;
    bool resolutionChangePending = false;
    // The resolution choice before a change made during list processing, for
    // the answer " Cancel the change " (the selector rewrites
    // previousResolution in every frame it is drawn).
    int32_t resolutionBeforeChange = 0;

    // [Toasts] Ids collected between begin/endCollectingToasts.
    std::mutex raisedToastsLock;
    bool collectingToasts = false;
    std::vector<uint64_t> raisedToasts;

    // [Feedback]
    bool feedbackButtonEnabled = true;
    std::string feedbackLabel = " Not happy? ";
    std::string emailAddress;

    // [Saving] All on the host's thread: SaveImage starts a save, UpdateSave
    // advances it (within SaveImage, or once per frame while `saving`).
    ProgressCallback saveProgressCallback = nullptr;
    // ConsoleCallback drew its bar during the current computation of a save,
    // whose line is ended when the computation is.
    bool consoleBarDrawn = false;
    std::string savePath;
    bool saving = false;
    int32_t saveStep = -1; // -1 idle, 0..3 the next step, 4 prepared
    // True once the last save has written its file; false while a save runs
    // and after a failed or cancelled one.
    bool saveWritten = false;
    // Why the last save failed, for a console line ("the file there may not
    // be replaced (Permission denied)"); empty after a written file.
    std::string saveError;

    // [Image list] The thumbnail loader and the list processing write the
    // state from their threads, hence atomic. Entries: see ImageListState.
    std::atomic<int32_t> batchState{0};
    std::vector<BatchImage> batchImages;
    std::thread batchThread;
    std::thread thumbnailThread;
    // The loader's flags, per engine: files were added while it runs; it has
    // finished (false while it runs). Decisions on them are made holding the
    // list's lock, so a file added as the loader ends is never left behind.
    std::atomic<bool> more{false};
    std::atomic<bool> endThread{false};
    ImageListState imageList;

protected:
    // Why a photo of width x height cannot be taken for lack of memory, or
    // empty: what it still needs (the file's bitmap of `decodedBytes` and
    // float copies when `fileCopiesPending`, a file save when `savedToFile`)
    // against what the process may still use.
    std::string photoMemoryRefusal(int64_t width, int64_t height, uint64_t decodedBytes, bool fileCopiesPending,
                                   bool savedToFile);
    // LoadTexture's refusal: releases the adopted buffer, records the error
    // and intakeFailure, returns false.
    bool refusePhoto(const std::string& reason, const std::string& errorMessage);
    // Stores a window-menu choice; an error toast when the settings file
    // does not take it.
    void storeMenuChoice(const std::string& name, const std::string& value);
    // Records an error for the editor's next frame, under predictionLock.
    // With keepExistingText, a text already waiting is left as it is.
    void recordError(const std::string& text, bool keepExistingText = false);
    // Replaces the error text, under predictionLock; the flag is raised only
    // with raiseFlag (a run stopped on purpose leaves the text unshown, and
    // leaves an error still waiting to be shown as it is).
    void setErrorText(const std::string& text, bool raiseFlag);
    // Adds `text` after a pending error text (a line feed between them), so a
    // message still waiting to be shown is never lost; raises the flag only
    // with raiseFlag.
    void appendErrorText(const std::string& text, bool raiseFlag);
    // The prediction thread's body: UpdateImage(true, none, true), then the
    // counter lowered and `busy` cleared, whatever UpdateImage threw.
    void runPrediction();
    // An exception that escaped the prediction: Failed unless the run was
    // already being stopped, and the error for the editor.
    void failFromPredictionThread(const std::string& what);
    // Allocates the mask (filled with 255), resultImage (w, h, 3) and
    // displayImage (displayWidth, displayHeight, 4), releasing the previous
    // ones first; on failure sets the error and returns false. Products that
    // replace AllocateArrays call it for the buffers every product needs.
    bool allocatePhotoBuffers();
    // Puts `texture` into a retired slot for the renderer to release; a
    // texture still held there is released first. Call holding predictionLock.
    void retireTexture(int slot, void* texture);
    // Unloads every network, deletes every facade and empties aiLayers.
    void releaseAILayers();
    // Releases the facades' prediction images (ClearImageData).
    void releasePredictionImages();
    // [Main window]
    // A pending error becomes a toast (not while a list is being processed).
    void showPendingError();
    // The three modals of the main window: the resolution question, the
    // progress window, and what opens them.
    void drawMainModals();
    // No photo: the About button and the start screen of the list state.
    void drawStartScreen(int width, int height);
    // List states 2, 4 and 6: sliders without a photo, "Add Images", "Clear List".
    void drawListBottomRow(int width, int height, int panelHeight);
    // The Select Image / Add Images chooser; the chosen paths to LoadMainImage.
    void chooseImages();
    // [Editor screen]
    // The strength slider "##alpha": stores the value while dragged. True when
    // the preview must be redrawn: a changed value, or the end of a drag.
    bool strengthSlider();
    void drawOriginalButton();
    // The zoom row, centred on centreX unless that would reach rightItemsX.
    void drawZoomRow(float centreX, float rightItemsX);
    // Hosted mode: the feedback button, "ProgressApply" and " Apply ".
    void drawApplyButton(int width);
    // While Applying: the modal, then Applied once the result is ready, or
    // back to Running with the error when the prediction ended without one.
    void updateApplying();
    // " Cancel ": toasts go; hosted mode ends the window (Closed), standalone
    // mode drops the photo and returns to the start screen or the list.
    void cancelEditing();
    // [Image view]
    // One step of the zoom in effect toward the target; the scroll keeps the
    // pixel under the mouse in place.
    void glideZoom(float& scrollX, float& scrollY);
    // Before the view begins: after a resize, the scroll that keeps the
    // photo point at the view's centre where it was.
    void keepCentreThroughResize(float roomWidth, float viewWidth, float viewHeight, int offset);
    // Asks the window for a cursor (SetCursorMac) and records the request.
    void requestCursor(int32_t kind, float size);
    // The strokes, the pan and the cursor of a frame in which the mouse is
    // over the image; the view's scroll (set afterwards) follows a pan.
    void handleImageMouse(float mouseX, float mouseY, float& scrollX, float& scrollY);
    // One stroke step to the photo pixel under a window position; the
    // stroke goes on from there.
    void strokeStepAt(float mouseX, float mouseY);
    // A key held as one of the editor's shortcuts: not while a text field
    // takes the typing, nor while a dialog has the keys.
    bool shortcutHeld(int glfwKey) const;
    // [Mask brush]
    // False for a list (each photo gets the whole effect) and where the
    // mask tools are switched off: no tool, button or drag paints then.
    bool maskPaintingOffered() const { return batchState == 0 && maskToolsEnabled; }
    void setTool(EditorTool newTool);
    // Every mask byte set to `value`, or inverted; then the preview redrawn.
    void fillMask(uint8_t value);
    void invertMask();
    // The brush size slider and the ] and [ keys.
    void brushSizeControls();
    // [Dialogs]
    // The progress window's Cancel.
    void cancelProgress();
    // [Saving] Drops a save in progress and starts one to `path` at step 0.
    void startSave(const std::string& path);
    // Step 0's computation of the photo to save, through
    // saveProgressCallback; its console bar's line ended however it ends.
    bool computeSaveOutput();
    // After step 3: writes the prepared bitmap to savePath, then endSave().
    void writeSavedImage();
};
