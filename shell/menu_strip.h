// The window's menu: a strip drawn with Dear ImGui along the bottom edge
// (the editor's screens fill the window from the top and would cover a menu
// there). Its items record the OpenCL device choice for the next engine and
// hold the check-version item.
#pragma once

class PhotoEngine;

// The strip's height in window units. Inside a frame.
float menuStripHeight();

// Draws the strip along the bottom of a windowWidth x windowHeight window
// and runs the chosen item: "Switch to GPU 0/1/2" (switchGPU), "Disable GPU"
// (disableGPU(-1), a toggle) and "Check version" (CheckVersion(true)).
void drawMenuStrip(PhotoEngine& engine, float windowWidth, float windowHeight);
