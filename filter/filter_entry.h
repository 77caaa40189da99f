// The filter entry's steps. PluginMain (plugin_main.cpp) is the exported
// entry point; it calls runFilterSelector and turns any exception into -1.
//
// runFilterSelector(selector)
//   about          sSPBasic from the about record; nothing else
//   otherwise      sSPBasic from the filter record; Globals from the data
//                  slot, or a new block: InitGlobals (defaults, the two
//                  suites, the parameters handle)
//   suite check    a host other than 'AffP'/'PffA' without both suites: -30900
//   parameters     DoParameters: the handle, its show-dialog byte set
//   prepare        DoPrepare: the handle
//   start          DoStart: action parameters, the run, the choices recorded
//   finish         DoFinish: the action parameters recorded
#pragma once

#include "filter/Globals.h"

#include <cstdint>

void runFilterSelector(int16_t selector, void* record, intptr_t* data, int16_t* result);

void InitGlobals(Globals* globals);
// Makes the parameters handle with its defaults when the record holds none
// (-108 when the host gives none). True when the record then holds a handle
// whose 20 bytes can be read.
bool ValidateParameters(Globals* globals);
void DoParameters(Globals* globals);
void DoPrepare(Globals* globals);
void DoStart(Globals* globals);
void DoFinish(Globals* globals);
// The target channels are the document's composite channels, or its alpha
// channels when there are none; the selection is the document's.
void DoEffect(Globals* globals, bool showDialog);
void ReleaseProxyMemory(Globals* globals);

// The hook the host utility kit's version warnings call, with the version
// the filter needs and the host's: answers 0 (carry on) and shows nothing,
// the editor being the filter's only window.
int16_t ShowVersionAlert(const char* neededVersion, const char* hostVersion);
