/*
 * Implements a PhotoEngine for window tests that counts each overridden callback and keeps the
 * state it saw. LoadMainWindow runs once per frame: it logs the editor size, calls the test's
 * drawFrame and sets the status to endStatus at endAtFrame. drawImageFilling is a helper that
 * drawFrame callbacks can use to show a texture over the whole area.
 */
#include "tests/support/recording_engine.h"

#include <imgui.h>

#include <new>

namespace testing_support {

RecordingEngine::RecordingEngine()
{
    displayName = "Corvalle Window Test";
    productTitle = "Corvalle Window Test";
    settingsSection = "Corvalle Window Test";
    resolutionEnabled = false;
}

RecordingEngine::~RecordingEngine()
{
    // The qualified call reaches the base version directly, so this shutdown is not counted in
    // stopNetProcessingCalls.
    PhotoEngine::StopNetProcessing();
    ClearBatching();
}

bool RecordingEngine::loadSolidPhoto(int width, int height, float red, float green, float blue)
{
    const size_t pixels = size_t(width) * size_t(height);
    // nothrow makes an allocation failure return false rather than throw; the buffer, and the loop
    // below, cover one pixel more than width x height.
    float* data = new (std::nothrow) float[(pixels + 1) * 3];
    if (!data)
        return false;
    for (size_t i = 0; i <= pixels; ++i) {
        data[i * 3] = red;
        data[i * 3 + 1] = green;
        data[i * 3 + 2] = blue;
    }
    return LoadTexture(data, width, height, 3);
}

void RecordingEngine::drawImageFilling(void* texture, int width, int height)
{
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
    // Both pushed style variables are undone together by PopStyleVar(2); a null texture leaves an
    // empty borderless window.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##test image", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (texture)
        ImGui::Image(texture, ImVec2(float(width), float(height)));
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void RecordingEngine::PrepareResources()
{
    ++prepareResourcesCalls;
    deviceAtPrepare = metalDevice != nullptr;
    framebufferScaleAtPrepare = ImGui::GetIO().DisplayFramebufferScale.x;
    // A value of 0 means resources were prepared before any frame was drawn.
    framesBeforePrepare = mainWindowCalls;
}

void RecordingEngine::LoadMainWindow(int width, int height)
{
    // The frame index is the count before the increment, so the first frame is 0, and the default
    // endAtFrame of -1 never matches.
    const int frame = mainWindowCalls++;
    editorSizes.emplace_back(width, height);
    if (drawFrame)
        drawFrame(*this, frame, width, height);
    if (frame == endAtFrame)
        status = endStatus;
}

void RecordingEngine::PostWindowRender()
{
    ++postWindowRenderCalls;
}

void RecordingEngine::StopNetProcessing()
{
    ++stopNetProcessingCalls;
    // The call is counted, then forwarded so the base engine still stops its work.
    PhotoEngine::StopNetProcessing();
}

void RecordingEngine::UpdateSave(bool /*verbose*/)
{
    ++updateSaveCalls;
}

} // namespace testing_support
