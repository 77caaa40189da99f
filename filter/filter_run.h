// One filter run on the host's document (UpdateLayers), and the progress
// callback through which the engine reaches the host during it.
//
// UpdateLayers
//   planRun                        area, depth, planes, pixel paths; refusals
//                                  (grey -23), their reason on stderr
//   PhotoCreator, networks         networks that fail to load end with -23,
//                                  why on stderr
//   pixel buffer, float image      -108 when either cannot be had
//   readPlanes                     three planes into float RGB (fewer: -23)
//   LoadTexture, bindings          the engine adopts the image; strength,
//                                  resolution, layer option, auto mask and
//                                  warmth bound to Globals
//   Show                           only when the dialog is wanted
//   GetOutputImage                 host progress 0..100, host abort; only a
//                                  result this call computed is accepted
//   engine deleted, status mapped  closed/aborted -128, failed -23
//   composite onto white, writePlanes where the selection allows
// Every way out, exceptions included, releases the engine, the buffers and
// the result.
#pragma once

#include "filter/Globals.h"
#include "filter/host_buffer.h"

#include <cstdint>

// The outcome is the host result code behind `globals`. The first flag and
// the three integers are not read; `pixelBuffer` receives the run's plane
// buffer (released by the time the run returns).
void UpdateLayers(bool unused, Globals* globals, ReadChannelDesc* targets, ReadChannelDesc* selection,
                  HostBuffer& pixelBuffer, uint32_t unused1, uint32_t unused2, uint32_t unused3, bool showDialog);

// Puts the settings a run binds to the engine (strength, warmth, resolution,
// layer option, auto mask) back as they were in `before`: a run that ends
// cancelled leaves them to the next run untouched.
void restoreBoundSettings(Globals* globals, const Globals& before);

// The engine's progress during the final processing: reports trunc(percent)
// of 100 to the host and, when the host asks to abort, sets the engine's
// status to Aborted so the prediction stops.
void filterProgressCallback(void* engine, float percent);
