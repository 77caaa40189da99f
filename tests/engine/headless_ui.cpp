#include "tests/engine/headless_ui.h"

namespace engine_test {

HeadlessUi::HeadlessUi()
{
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

HeadlessUi::~HeadlessUi()
{
    ImGui::DestroyContext(context_);
}

void HeadlessUi::frame(const std::function<void()>& body)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    body();
    ImGui::End();
    ImGui::Render();
}

void HeadlessUi::click(ImVec2 at, const std::function<void()>& body)
{
    setMouse(at);
    setMouseDown(false);
    frame(body);
    setMouseDown(true);
    frame(body);
    setMouseDown(false);
    frame(body);
}

} // namespace engine_test
