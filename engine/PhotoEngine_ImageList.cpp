// PhotoEngine: the image list and its thumbnails.
//
// Index of this file:
// [SECTION] List (not built yet)
// [SECTION] Thumbnails and strip (not built yet)
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] List (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: release the thumbnails and empty the list. The list's
// threads are joined already, so no joinable thread reaches the destructor.
void PhotoEngine::ClearBatching()
{
    if (thumbnailThread.joinable())
        thumbnailThread.join();
    if (batchThread.joinable())
        batchThread.join();
}

// Not built yet: append an entry unless its path is listed.
void PhotoEngine::AddImageToListFiles(std::string /*path*/)
{
}

// Not built yet: make sure the thumbnail loader runs.
void PhotoEngine::LoadBatching()
{
}

// Not built yet: files are accepted once the list or the editor can take them.
bool PhotoEngine::IsDragDropEnabled()
{
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Thumbnails and strip (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: a thumbnail texture of the entry's file.
bool PhotoEngine::LoadBatchTextureFromFile(BatchImage* /*entry*/, image_template<float>* /*out*/)
{
    return false;
}

// Not built yet: the thumbnail strip.
void PhotoEngine::ShowBatchImages(int /*width*/, int /*height*/, int /*panelHeight*/)
{
}

// Not built yet: one thumbnail.
void PhotoEngine::DrawBatchImage(int /*index*/, unsigned /*panelHeight*/, bool& /*loading*/, unsigned& /*unused*/,
                                 unsigned& /*x*/)
{
}

// Not built yet: name and delete icon above a thumbnail.
bool PhotoEngine::DrawBatchImageHeader(int /*index*/, BatchImage* /*entry*/)
{
    return false;
}

// Not built yet: Save, Save As, Start Processing and Resume.
void PhotoEngine::ShowBatchInterface()
{
}

// Not built yet: no list processing runs, so there is only the join.
void PhotoEngine::stopListProcessing()
{
    if (batchThread.joinable())
        batchThread.join();
}
