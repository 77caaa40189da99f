// Until the window shell exists the editor has no window: Show ends at once
// and cursor requests change nothing.
#include "shell/cursors.h"
#include "shell/window_shell.h"

void StartMetalWindow(PhotoEngine** /*engineRef*/, bool /*modal*/)
{
}

void SetCursorMac(CursorKind /*kind*/, float /*size*/)
{
}
