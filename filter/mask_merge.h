// The proxy preview's masks, kept in the second and third of Globals'
// proxyBuffers: one byte per pixel of the proxy rectangle. Nothing in a
// filter run calls these.
#pragma once

#include "filter/Globals.h"

// Clears every mask byte (proxyBuffers[1]) whose selection byte
// (proxyBuffers[2]) is 0, over the proxy rectangle's area. Nothing without
// both buffers, or when the rectangle is empty or inverted on either axis.
void MergeSelectionAndMaskIntoMask(Globals* globals);

// Changes nothing: the hook where mask data for the preview would be made.
void HelloWorldMaskData(Globals* globals, void* data);
