// corvalle-editor: the retouching editor as a program of its own. It builds
// the engine in standalone mode, where the editor opens and saves its own
// files: the start screen, "Select Image", the image list and its processing.
//
//   corvalle-editor [PHOTO...]        (corvalle-editor --help)
//
// It links the engine directly and lives in CorvalleEditor.app/Contents/Linux,
// whose Contents/Resources hold the networks, the font and the icons.
#include "AILayers/AILayers.h"
#include "platform/display_available.h"
#include "product/PhotoCreator.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* const kUsage =
    "Usage: corvalle-editor [PHOTO...]\n"
    "\n"
    "Opens the Corvalle Mirevo editor in a window of its own. Without a photo it\n"
    "shows the start screen (\"Select Image\"); one photo opens in the editor;\n"
    "several photos go into the image list, where \"Start Processing\" retouches\n"
    "them all with the strength, warmth and face size set in the editor.\n"
    "\n"
    "In the editor: hold Space or \"Original\" to compare, hold P or \"Preview\" to\n"
    "see the mask; Z pan and zoom, B brush, E eraser (Ctrl+B fills the mask,\n"
    "Ctrl+E clears it), ] and [ resize the brush; the mouse wheel zooms, Ctrl+C\n"
    "resets the zoom; a right drag erases with the brush and paints with the\n"
    "eraser, a middle drag pans.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help\n"
    "  --           every later argument is a photo\n"
    "\n"
    "Needs a display (X11 or Wayland). Exit status: 0 when the editor was\n"
    "closed, 1 when it could not start, 2 for a wrong command line.\n";

void fail(const std::string& message)
{
    std::cerr << "corvalle-editor: " << message << "\n";
}

// The engine of this program. Photos for the image list are handed over in
// the window's first frame: thumbnails are textures, which exist only once
// the window does.
class EditorApp : public PhotoCreator {
public:
    EditorApp() : PhotoCreator(true) {}

    std::vector<std::string> listPhotos;

    void LoadMainWindow(int width, int height) override
    {
        if (!listPhotos.empty())
            LoadMainImage(std::exchange(listPhotos, {}));
        PhotoCreator::LoadMainWindow(width, height);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> photos;
    bool onlyPhotos = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!onlyPhotos && (argument == "-h" || argument == "--help")) {
            std::cout << kUsage;
            return 0;
        }
        if (!onlyPhotos && argument == "--") {
            onlyPhotos = true;
            continue;
        }
        if (!onlyPhotos && argument.size() > 1 && argument[0] == '-') {
            fail("unknown option " + argument);
            std::cerr << "Try 'corvalle-editor --help'.\n";
            return exitUsage;
        }
        photos.push_back(argument);
    }
    if (!displayAvailable()) {
        fail("no display to open the editor on (DISPLAY and WAYLAND_DISPLAY are not set)");
        return exitFailure;
    }

    EditorApp editor;
    editor.InitAILayers(ModelSystem::OpenCL);
    // The window that would show the reason never opens: it goes to the
    // console, so a damaged bundle and missing OpenCL drivers read apart.
    // What loading raised otherwise, the window shows.
    std::string failure, notices;
    if (!editor.loadNetworksTellingWhy(failure, notices)) {
        fail(failure + " (the networks are read from CorvalleEditor.app/Contents/Resources)");
        return exitFailure;
    }

    if (photos.size() == 1) {
        // Loaded before the window opens, so its title names the photo and the
        // window's preparation makes its textures and starts its prediction.
        if (!editor.LoadMainTextureFromFile(photos[0])) {
            const std::string why = !editor.intakeFailure.empty() ? editor.intakeFailure
                                    : !editor.errorText.empty()   ? editor.errorText
                                                                  : "not an image this editor reads";
            fail("cannot open " + photos[0] + ": " + why);
            editor.raiseLoadFailureToast(photos[0], why);
        }
    } else {
        editor.listPhotos = photos;
    }

    const EngineStatus status = editor.Show(false, true);
    if (status == EngineStatus::Failed) {
        fail("the editor stopped after an error: " + editor.errorText);
        return exitFailure;
    }
    return 0;
}
