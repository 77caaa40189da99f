#include "tests/engine/headless_ui.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cmath>
#include <map>
#include <utility>

namespace engine_test {

namespace {

std::string withoutBlanks(const std::string& text)
{
    std::string kept;
    for (char c : text)
        if (c != ' ')
            kept += c;
    return kept;
}

} // namespace

GlyphsByCorner fontGlyphsByCorner()
{
    GlyphsByCorner byCorner;
    for (const ImFontGlyph& glyph : ImGui::GetIO().Fonts->Fonts[0]->Glyphs)
        if (glyph.Visible)
            byCorner[{glyph.U0, glyph.V0}] = &glyph;
    return byCorner;
}

HeadlessUi::HeadlessUi()
{
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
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
    bareFrame([&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        body();
        ImGui::End();
    });
}

void HeadlessUi::bareFrame(const std::function<void()>& body)
{
    ImGui::SetCurrentContext(context_);
    ImGui::NewFrame();
    body();
    ImGui::Render();
    // The wheel moved once; the next frame starts at rest.
    ImGui::GetIO().MouseWheel = 0.0f;
}

void HeadlessUi::click(ImVec2 at, const std::function<void()>& body)
{
    clickWith(at, [&] { frame(body); });
}

void HeadlessUi::bareClick(ImVec2 at, const std::function<void()>& body)
{
    clickWith(at, [&] { bareFrame(body); });
}

bool HeadlessUi::bareClickOn(const std::string& text, const std::function<void()>& body)
{
    const std::optional<ImVec2> at = find(text);
    if (!at)
        return false;
    bareClick(*at, body);
    return true;
}

ImVec2 HeadlessUi::lastItemCentre()
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
}

void HeadlessUi::clickWith(ImVec2 at, const std::function<void()>& runFrame)
{
    setMouse(at);
    setMouseDown(false);
    runFrame();
    setMouseDown(true);
    runFrame();
    setMouseDown(false);
    runFrame();
}

void HeadlessUi::useKeyboardNavigation()
{
    ImGuiIO& io = this->io();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    const std::pair<ImGuiKey, int> keys[] = {
        {ImGuiKey_Tab, GLFW_KEY_TAB},         {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
        {ImGuiKey_RightArrow, GLFW_KEY_RIGHT}, {ImGuiKey_UpArrow, GLFW_KEY_UP},
        {ImGuiKey_DownArrow, GLFW_KEY_DOWN},  {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
        {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},
        {ImGuiKey_End, GLFW_KEY_END},         {ImGuiKey_Insert, GLFW_KEY_INSERT},
        {ImGuiKey_Delete, GLFW_KEY_DELETE},   {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
        {ImGuiKey_Space, GLFW_KEY_SPACE},     {ImGuiKey_Enter, GLFW_KEY_ENTER},
        {ImGuiKey_Escape, GLFW_KEY_ESCAPE},   {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
        {ImGuiKey_A, GLFW_KEY_A},             {ImGuiKey_C, GLFW_KEY_C},
        {ImGuiKey_V, GLFW_KEY_V},             {ImGuiKey_X, GLFW_KEY_X},
        {ImGuiKey_Y, GLFW_KEY_Y},             {ImGuiKey_Z, GLFW_KEY_Z},
    };
    for (const auto& [key, code] : keys)
        io.KeyMap[key] = code;
}

// Each glyph the font draws is a quad whose corners carry the glyph's texture
// coordinates, so (u0, v0) at the first corner and (u1, v1) at the third name
// the character. Its scale (a window's font scale) follows from its width,
// and its line from its top less the glyph's offset.
std::vector<HeadlessUi::Line> HeadlessUi::readLines() const
{
    ImGui::SetCurrentContext(context_);
    const GlyphsByCorner byCorner = fontGlyphsByCorner();

    std::vector<Line> lines;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data)
        return lines;
    for (int list = 0; list < data->CmdListsCount; ++list) {
        const ImVector<ImDrawVert>& vertices = data->CmdLists[list]->VtxBuffer;
        // (line top, x) -> glyph, within this draw list.
        std::map<std::pair<int, float>, Glyph> found;
        for (int i = 0; i + 2 < vertices.Size; ++i) {
            const auto match = byCorner.find({vertices[i].uv.x, vertices[i].uv.y});
            if (match == byCorner.end())
                continue;
            const ImFontGlyph& glyph = *match->second;
            const ImDrawVert& opposite = vertices[i + 2];
            if (vertices[i + 1].uv.x != glyph.U1 || vertices[i + 1].uv.y != glyph.V0 || opposite.uv.x != glyph.U1 ||
                opposite.uv.y != glyph.V1 || glyph.X1 <= glyph.X0)
                continue;
            const float scale = (opposite.pos.x - vertices[i].pos.x) / (glyph.X1 - glyph.X0);
            const int top = int(std::lround(vertices[i].pos.y - glyph.Y0 * scale));
            const ImVec2 centre((vertices[i].pos.x + opposite.pos.x) / 2, (vertices[i].pos.y + opposite.pos.y) / 2);
            found[{top, vertices[i].pos.x}] = Glyph{char(glyph.Codepoint), centre};
            i += 3;
        }
        // Glyphs come sorted by line, then from left to right.
        bool first = true;
        int currentTop = 0;
        for (const auto& [place, glyph] : found) {
            if (first || place.first != currentTop) {
                lines.push_back(Line{});
                currentTop = place.first;
                first = false;
            }
            lines.back().text += glyph.character;
            lines.back().glyphs.push_back(glyph);
        }
    }
    return lines;
}

bool HeadlessUi::drew(const std::string& text) const
{
    return find(text).has_value();
}

std::optional<ImVec2> HeadlessUi::find(const std::string& text) const
{
    const std::string wanted = withoutBlanks(text);
    std::optional<ImVec2> place;
    if (wanted.empty())
        return place;
    for (const Line& line : readLines()) {
        for (size_t at = line.text.find(wanted); at != std::string::npos; at = line.text.find(wanted, at + 1)) {
            const ImVec2 first = line.glyphs[at].centre;
            const ImVec2 last = line.glyphs[at + wanted.size() - 1].centre;
            place = ImVec2((first.x + last.x) / 2, (first.y + last.y) / 2);
        }
    }
    return place;
}

int HeadlessUi::count(const std::string& text) const
{
    const std::string wanted = withoutBlanks(text);
    int found = 0;
    for (const Line& line : readLines())
        for (size_t at = line.text.find(wanted); !wanted.empty() && at != std::string::npos;
             at = line.text.find(wanted, at + 1))
            ++found;
    return found;
}

std::vector<std::string> HeadlessUi::drawnLines() const
{
    std::vector<std::string> texts;
    for (const Line& line : readLines())
        texts.push_back(line.text);
    return texts;
}

} // namespace engine_test
