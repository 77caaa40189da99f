// Writing an image file with FreeImage without ever leaving a damaged one.
//
// FreeImage's PNG and TIFF writers do not report a failed write (a full disk
// gives a truncated file and a "success"), and FreeImage truncates the target
// before its writer runs. So the file is encoded into memory first, written
// to a new file beside the target with every write, fsync and close checked,
// and renamed over the target only when all of them succeeded.
#pragma once

#include <functional>
#include <string>

struct FIBITMAP;

// Asked during a write whether the file is still wanted: once the image is
// encoded (the long part) and last just before the file takes its name.
// False stops the write there, as if it had never begun. Empty: always.
using StillWanted = std::function<bool()>;

// Why a file at `path` may not be replaced by this process, judged before
// any work is done: an existing folder or other non-file of that name, or an
// existing file the process may not write (write-protected). Empty when the
// target is absent or writable; the folder itself is judged by the write.
std::string imageTargetProblem(const std::string& path);

// Writes `bitmap` as `format` (a FREE_IMAGE_FORMAT) with FreeImage's `flags`
// to `path`, replacing a file that is there; the replacement keeps that
// file's permission bits, a new file gets 0666 less the umask. False, with
// the reason in `why`, nothing changed at `path` and nothing left behind,
// when the format cannot be written, the target may not be replaced, the
// encoding fails, the file system does not take every byte or `stillWanted`
// said no (why: "the write was stopped"). A JPEG gets the bitmap's ICC
// profile in markers written here, the profile held off the bitmap while
// FreeImage encodes it; one more than 255 markers long is left out.
bool writeImageFile(FIBITMAP* bitmap, int format, const std::string& path, int flags, std::string& why,
                    const StillWanted& stillWanted = {});

// A name beside `path` for a file on its way there:
// ".corvalle-<pid>-<n><suffix>" in the same folder, <n> counting up within
// the process. Short whatever the target's name: a name near the 255-byte
// limit leaves no room for a longer one.
std::string siblingTempPath(const std::string& path, const char* suffix);
