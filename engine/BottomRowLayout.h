// Where the items of the editor's bottom row go. The row holds, from the
// left: About and the face-size selector; the zoom row, centred in the
// window; and against the right edge the actions of the mode (hosted: the
// feedback button, " Apply "; a single photo of the application: the
// feedback button, " Save ", " Save As "; a list: "  Add Images  ",
// " Clear List ", " Start Processing " or " Resume "), then " Cancel ".
//
// Each function gives an x in window units, as ImGui::SameLine takes it.
// The right-hand places follow from the width alone; the zoom row moves off
// the centre only when it would run into either side, so no two items
// overlap at any width that holds them all (the window's minimum width).
#pragma once

namespace BottomRowLayout {

// The list states whose bottom row holds "  Add Images  " and " Clear List ".
inline bool ListRowShown(int batchState)
{
    return batchState == 2 || batchState == 4 || batchState == 6;
}

// Hosted mode: the feedback button (when shown) and " Apply ".
float ApplyButtonsX(float width, bool feedbackShown, const char* feedbackLabel);
// A single photo of the application: the feedback button, " Save ", " Save As ".
float SaveButtonsX(float width, bool feedbackShown, const char* feedbackLabel);
// A list's "  Add Images  " and " Clear List "; with a photo open, left of
// the photo's own " Start Processing " or " Resume " and " Cancel ".
float ListButtonsX(float width, bool photoOpen, int batchState);
// The photo's " Start Processing " (state 2) or " Resume " (state 4).
float ListActionX(float width, int batchState);
// " Cancel ", the last of the row.
float CancelX(float width);

// The zoom row of `rowWidth` asked at `centredX`: there when it fits between
// `leftLimit` (where the items on its left end, spacing included) and
// `rightLimit` (where those on its right begin, less the spacing), otherwise
// moved just inside the nearer limit; when it fits nowhere, at `leftLimit`.
float ZoomRowX(float centredX, float rowWidth, float leftLimit, float rightLimit);

} // namespace BottomRowLayout
