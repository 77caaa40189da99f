// The filter's Globals inside a call of the test host, made by the filter
// entry's own InitGlobals (suites acquired through the host's basic suite),
// for tests of the plug-in's operations that no selector reaches.
#pragma once

#include "filter/Globals.h"
#include "tools/filter_host/filter_host.h"

#include <functional>

namespace filter_test {

// Runs `work` with Globals of `host`; its result code starts at 0.
void withHostedGlobals(filter_host::FilterHost& host, const std::function<void(Globals&)>& work);

} // namespace filter_test
