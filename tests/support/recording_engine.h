// An editor engine for window tests: the base PhotoEngine (no networks, no
// screens of its own) that records what the window asks of it and draws
// what the test gives it in each frame.
#pragma once

#include "engine/PhotoEngine.h"

#include <functional>
#include <utility>
#include <vector>

namespace testing_support {

class RecordingEngine : public PhotoEngine {
public:
    RecordingEngine();
    // The engine's threads call its virtual operations, so they end before
    // this part of the object does.
    ~RecordingEngine() override;

    // Drawn inside each frame's LoadMainWindow; `frame` counts from 0.
    std::function<void(RecordingEngine&, int frame, int width, int height)> drawFrame;
    // At this frame the status becomes endStatus, so LoadWindow ends the window.
    int endAtFrame = -1;
    EngineStatus endStatus = EngineStatus::Applied;

    // Adopts a width x height photo of one colour (no face-size estimate).
    bool loadSolidPhoto(int width, int height, float red, float green, float blue);
    // A borderless ImGui window over the editor's area showing `texture`.
    static void drawImageFilling(void* texture, int width, int height);

    // What the window asked.
    int prepareResourcesCalls = 0;
    int mainWindowCalls = 0;
    int postWindowRenderCalls = 0;
    int stopNetProcessingCalls = 0;
    int updateSaveCalls = 0;
    std::vector<std::pair<int, int>> editorSizes;
    // The state PrepareResources saw.
    bool deviceAtPrepare = false;
    float framebufferScaleAtPrepare = 0.0f;
    int framesBeforePrepare = -1;

    void PrepareResources() override;
    void LoadMainWindow(int width, int height) override;
    void PostWindowRender() override;
    void StopNetProcessing() override;
    void UpdateSave(bool verbose) override;
};

} // namespace testing_support
