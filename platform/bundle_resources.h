// Files of the plug-in's own bundle. The plug-in lives inside another
// program's process, so its bundle is found from the shared object that holds
// `testfn`: <bundle>/Contents/Linux/<binary> -> <bundle>/Contents/Resources/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Anchor whose address locates the binary that contains this code.
extern "C" void testfn();

// Found: `data` gets a malloc'ed copy of the file (the caller frees it) and
// `size` its length. Missing, or the binary not located: both stay unchanged.
void loadResource(const char* name, const char* type, unsigned char*& data, uint64_t& size);
// The file's bytes; empty when it is missing or empty.
std::vector<unsigned char> loadResource(const char* name, const char* type);
// Full path of a resource; empty when the binary is not located or the
// resource is missing.
std::string getLibPath(const char* name, const char* type);
// Real path of the binary that contains this code; empty when unknown.
std::string getExecPath();
// The clipboard's text; empty without a display or without text.
std::string getClipboardText();
