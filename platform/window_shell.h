// The editor's modal window: opens it, drives one editor frame per display
// refresh and returns when the editor or the user ends it.
#pragma once

class PhotoEngine;

// Runs the editor window for the engine held in *engineRef (the variable must
// outlive the call). Returns when the window has ended; with no display it
// returns at once and leaves the engine's status as it was.
void StartMetalWindow(PhotoEngine** engineRef, bool modal);
