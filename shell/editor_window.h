// The editor's window on GLFW and OpenGL 3: opens it for an engine, drives
// one editor frame per display refresh and returns when the editor or the
// user ends it. StartMetalWindow runs it with the defaults; tests pass
// options.
//
// One window (runEditorWindow):
//   GLFW session         the embedding program's GLFW and GL state kept
//   window               title from GetTitle, hidden until prepared
//   cursors              pan cursors from the bundle; SetCursorMac targets them
//   renderer             Dear ImGui context and backends, texture store,
//                        Prepare before the first frame
//   loop                 events; the close button: Close once, end steps;
//                        dropped files; one frame; wait for the next refresh
//   end                  window hidden and destroyed, the program's state back
#pragma once

#include "shell/frame_renderer.h"

class FrameClock;
class PhotoEngine;

// The smallest window the user can make of the editor, in screen units: the
// bottom row holds all of its items side by side in its widest mode (a list
// with a photo open), and the image view keeps room above a list's strip.
constexpr int editorMinimumWidth = 960;
constexpr int editorMinimumHeight = 600;

struct EditorWindowOptions {
    // The pacing clock; a steady clock when null.
    FrameClock* clock = nullptr;
    // The window's size in screen units; 0 chooses one that fits the screen
    // (9/10 of it at most, the editor's minimum at least).
    int width = 0;
    int height = 0;
    FrameHooks hooks;
};

// Runs the editor window for the engine held in *engineRef. Returns at once,
// with the engine untouched, when no display or no OpenGL 3 context is
// available, or while another editor window runs in this process.
void runEditorWindow(PhotoEngine** engineRef, const EditorWindowOptions& options);
