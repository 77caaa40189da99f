// PhotoEngine: the main window, the editor screen and the image view.
//
// Index of this file:
// [SECTION] Drawing hooks
// [SECTION] Main window and editor screen (not built yet)
// [SECTION] Image view and mask brush (not built yet)
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Drawing hooks
//-----------------------------------------------------------------------------

// Products draw into these; the base draws nothing.
bool PhotoEngine::PutToProgress()
{
    return false;
}

bool PhotoEngine::PutToHeader()
{
    return false;
}

bool PhotoEngine::PutSecondSlider()
{
    return false;
}

void PhotoEngine::RightButtons(int /*x*/, int /*height*/)
{
}

//-----------------------------------------------------------------------------
// [SECTION] Main window and editor screen (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: one frame of the main window.
void PhotoEngine::LoadMainWindow(int /*width*/, int /*height*/)
{
}

// Not built yet: the editor screen.
void PhotoEngine::ShowMainImageEditor(int /*width*/, int /*height*/, int /*listPanelHeight*/)
{
}

//-----------------------------------------------------------------------------
// [SECTION] Image view and mask brush (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: the image view.
void PhotoEngine::ShowImages(int /*width*/, int /*height*/)
{
}

// Not built yet: the tool column.
void PhotoEngine::ToolsButtons()
{
}

// Not built yet: image pixel under a position relative to the shown image.
std::pair<int, int> PhotoEngine::WindowToImage(int /*x*/, int /*y*/, int /*width*/, int /*height*/)
{
    return {0, 0};
}

// Not built yet: the scroll that puts an image pixel under a view position.
float PhotoEngine::CalcScrollX(int /*x*/, int /*y*/, int /*imageX*/, int /*imageY*/, int /*width*/, int /*height*/)
{
    return 0.0f;
}

// Not built yet: as CalcScrollX, vertically.
float PhotoEngine::CalcScrollY(int /*x*/, int /*y*/, int /*imageX*/, int /*imageY*/, int /*width*/, int /*height*/)
{
    return 0.0f;
}

// Not built yet: one stroke step of the brush or the eraser.
void PhotoEngine::UpdateBrush(int /*x*/, int /*y*/, bool /*continuing*/)
{
}
