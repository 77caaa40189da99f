// The editor's grey theme.
#pragma once

// Styles the current Dear ImGui context: rounded corners (4) on windows,
// children, frames, grabs, popups and scroll bars, and the editor's greys on
// text, windows, frames, buttons, headers, sliders and plots. Every colour it
// does not set keeps ImGui's dark style. Needs a current context.
void SetupThemes();
