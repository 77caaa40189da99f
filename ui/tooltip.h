// Tooltips that never open behind a modal window.
//
// Dear ImGui 1.86 asserts (and so aborts the host application) when a
// tooltip appears outside a modal in the frame the modal first shows: it
// puts every new window behind the top-most modal, but its search for that
// modal skips one that was not shown in the frame before. The editor opens
// its progress modal as soon as a photo is loaded, so a pointer resting on
// a button with a tooltip as the window opened was enough. A tooltip for an
// item under a modal would be hidden by it anyway.
#pragma once

namespace ImGuiTooltip {

// ImGui::SetTooltip with `text` as it stands, unless a modal is open and
// the window being drawn is not part of it.
void Show(const char* text);

} // namespace ImGuiTooltip
