// Cache of built OpenCL programs: one file per device name and program text,
// so a model whose program was built once on a device loads its binary next
// time instead of calling the compiler.
//
// A program binary is native code that the OpenCL driver runs inside the
// photo editor, and PoCL aborts the process on a damaged one. So the cache is
// private and checked:
//   - the folder is $CORVALLE_CACHE_DIR, else $XDG_CACHE_HOME/Corvalle/opencl,
//     else ~/.cache/Corvalle/opencl; it is created with mode 0700 and used only
//     when it is a real directory of ours that neither group nor others may
//     write;
//   - each file starts with a header of ours (magic, format version, lengths,
//     checksum, device name, driver version) that is checked before the binary
//     reaches OpenCL; a file that fails the check is removed;
//   - files are written under a temporary name with mode 0600 and renamed, so
//     a reader never sees half a file, and never read through a link.
//
// Usage (the model's program creation; ProgramBinary.h has the OpenCL steps):
//
//   const std::string name = clDeviceInfoText(device, CL_DEVICE_NAME);
//   const std::string driver = clDeviceInfoText(device, CL_DRIVER_VERSION);
//   const std::string path = programCachePath(name, programTextHash(text));
//   CachedProgram cached = loadCachedProgram(path, context, device, name, driver);
//   if (cached.handedToOpenCL && logging)  -> "createProgramWithBinary: " + cached.createStatus
//   if (cached.outcome == CachedProgramOutcome::BuildFailed) -> report cached.buildStatus and the log
//   if (cached.program) { program = std::move(cached.program); return true; }
//   ... build `text` from source into `program`; on failure return false ...
//   ProgramBinary built = readProgramBinary(program.get());
//   storeProgramBinary(path, name, driver, built.bytes);   // the program stays in use either way
//
// An empty path (no usable folder) makes the load find nothing and the store
// write nothing, so the caller needs no branch for a disabled cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// FNV-1a, 64 bits, over the bytes of `text`: the same text gives the same value
// in every run and on every machine (std::hash promises neither). The empty
// text gives 14695981039346656037, "a" 12638187200555641996 and "foobar"
// 9625390261332436968.
uint64_t programTextHash(const std::string& text);

// "ailayers_" + `deviceName` with every character other than 0-9, A-Z and a-z
// replaced by "_" + "_" + `hash` in unsigned decimal + ".tmp". A device named
// "GPU Model-5 (A)" and a hash of 77 give "ailayers_GPU_Model_5__A__77.tmp".
std::string programCacheFileName(const std::string& deviceName, uint64_t hash);

// The cache folder, created when missing; empty when no folder is configured
// or the folder fails the privacy check.
std::string programCacheFolder();

// Full path of the cache file for the device and program text hash; empty
// when the cache cannot be used.
std::string programCachePath(const std::string& deviceName, uint64_t hash);

// The program binary stored at `path` for this device name and driver version.
// False when there is no file; a file that is not a regular file of ours, or
// whose header, length, checksum, device name or driver version does not
// match, is removed and false is returned. `binary` is empty unless true.
bool loadProgramBinary(const std::string& path, const std::string& deviceName, const std::string& driverVersion,
                       std::vector<unsigned char>& binary);

// Writes `binary` with its header to `path` (temporary file, mode 0600,
// rename). An empty path or binary writes nothing. Returns whether the file
// was written; a failure leaves no partial file behind and needs no report,
// since the next build simply tries again.
bool storeProgramBinary(const std::string& path, const std::string& deviceName, const std::string& driverVersion,
                        const std::vector<unsigned char>& binary);

// Removes whatever sits at `path` unless it is a directory. For a cached
// binary that OpenCL refused.
void discardProgramCacheFile(const std::string& path);
