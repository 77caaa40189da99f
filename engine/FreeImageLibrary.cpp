/*
 * A user count shared by the process and guarded by one function-local mutex brackets FreeImage's
 * initialisation. Each acquire must be paired with one release; handlers are installed after
 * initialising and removed before de-initialising.
 */
#include "engine/FreeImageLibrary.h"

#include "engine/ImageLibraryMessages.h"

#include <FreeImage.h>

#include <mutex>

namespace {

std::mutex& libraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

int users = 0;

} // namespace

void FreeImageLibrary::acquire()
{
    std::lock_guard<std::mutex> lock(libraryMutex());
    if (users++ == 0) {
        FreeImage_Initialise(FALSE);
        installImageLibraryHandlers();
    }
}

void FreeImageLibrary::release()
{
    std::lock_guard<std::mutex> lock(libraryMutex());
    // An unmatched release is ignored, so the count never drops below zero.
    if (users == 0)
        return;
    if (--users == 0) {
        removeImageLibraryHandlers();
        try {
            FreeImage_DeInitialise();
        } catch (...) {
            // A destructor calls this; a failing de-initialisation must not end the host.
        }
    }
}

int FreeImageLibrary::userCount()
{
    std::lock_guard<std::mutex> lock(libraryMutex());
    return users;
}

void FreeImageUnloader::operator()(FIBITMAP* bitmap) const
{
    if (bitmap)
        FreeImage_Unload(bitmap);
}
