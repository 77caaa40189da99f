// The desktop's file choosers as GTK 3 dialogs.
//
// GTK runs on the window's thread beside GLFW, each with its own display
// connection. It is initialised on the first use, without letting it set the
// process locale (gtk_init would call setlocale(LC_ALL, ""), which changes how
// every number in the host is printed and parsed). The dialog has no parent
// window GTK knows of, so it is kept above the editor.
#include "platform/file_chooser.h"

#include "platform/display_available.h"
#include "platform/display_text.h"

#include <gtk/gtk.h>

#include <memory>
#include <mutex>

namespace {

//-----------------------------------------------------------------------------
// Replaceable choosers
//-----------------------------------------------------------------------------

struct Choosers {
    std::mutex mutex;
    OpenFileChooser open;
    SaveFileChooser save;
};

Choosers& choosers()
{
    static Choosers instance;
    return instance;
}

//-----------------------------------------------------------------------------
// GTK
//-----------------------------------------------------------------------------

// True once GTK works on this thread's display.
bool gtkReady()
{
    static bool localeLeftAlone = false;
    if (!displayAvailable())
        return false;
    if (!localeLeftAlone) {
        gtk_disable_setlocale();
        localeLeftAlone = true;
    }
    return gtk_init_check(nullptr, nullptr) == TRUE;
}

struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const
    {
        gtk_widget_destroy(widget);
        // Lets GTK take the dialog off the screen before the editor draws again.
        while (gtk_events_pending())
            gtk_main_iteration();
    }
};
using Dialog = std::unique_ptr<GtkWidget, WidgetDestroyer>;

struct GFreer {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreer>;

struct PathListFreer {
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using PathList = std::unique_ptr<GSList, PathListFreer>;

// "*.[jJ][pP][gG]": GTK's patterns are case-sensitive, photos from cameras
// often carry upper-case extensions.
std::string anyCasePattern(const std::string& extension)
{
    std::string pattern = "*.";
    for (char c : extension) {
        const char lower = char(g_ascii_tolower(c));
        const char upper = char(g_ascii_toupper(c));
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        }
    }
    return pattern;
}

void addImageFilter(GtkWidget* dialog, const std::string& filterName, const std::string& extensions)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filterName.c_str());
    size_t start = 0;
    while (start <= extensions.size()) {
        size_t end = extensions.find(',', start);
        if (end == std::string::npos)
            end = extensions.size();
        const std::string extension = extensions.substr(start, end - start);
        if (!extension.empty())
            gtk_file_filter_add_pattern(filter, anyCasePattern(extension).c_str());
        start = end + 1;
    }
    // The chooser takes the filter's floating reference.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
}

Dialog newDialog(const char* title, GtkFileChooserAction action, const char* acceptLabel)
{
    Dialog dialog(gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL, acceptLabel,
                                              GTK_RESPONSE_ACCEPT, nullptr));
    if (dialog)
        gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
    return dialog;
}

std::vector<std::string> desktopOpenChooser(const std::string& filterName, const std::string& extensions)
{
    std::vector<std::string> paths;
    if (!gtkReady())
        return paths;
    Dialog dialog = newDialog("Open images", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
    if (!dialog)
        return paths;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    addImageFilter(dialog.get(), filterName, extensions);
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT)
        return paths;
    // File names in the file system's own bytes, which is what FreeImage opens.
    const PathList chosen(gtk_file_chooser_get_filenames(chooser));
    for (GSList* item = chosen.get(); item; item = item->next) {
        if (item->data)
            paths.emplace_back(static_cast<const char*>(item->data));
    }
    return paths;
}

std::string desktopSaveChooser(const std::string& folder, const std::string& suggestedName)
{
    if (!gtkReady())
        return {};
    Dialog dialog = newDialog("Save the retouched photo", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    if (!dialog)
        return {};
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // The name field takes UTF-8; the folder above takes the name's bytes.
    gtk_file_chooser_set_current_name(chooser, displayableText(suggestedName).c_str());
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT)
        return {};
    const GText chosen(gtk_file_chooser_get_filename(chooser));
    return chosen ? std::string(chosen.get()) : std::string();
}

} // namespace

std::vector<std::string> SelectImageFileMultiple(const std::string& filterName, const std::string& extensions)
{
    OpenFileChooser replacement;
    {
        std::lock_guard<std::mutex> lock(choosers().mutex);
        replacement = choosers().open;
    }
    return replacement ? replacement(filterName, extensions) : desktopOpenChooser(filterName, extensions);
}

std::string SelectSaveImageFile(const std::string& folder, const std::string& suggestedName)
{
    SaveFileChooser replacement;
    {
        std::lock_guard<std::mutex> lock(choosers().mutex);
        replacement = choosers().save;
    }
    return replacement ? replacement(folder, suggestedName) : desktopSaveChooser(folder, suggestedName);
}

void setFileChoosers(OpenFileChooser open, SaveFileChooser save)
{
    std::lock_guard<std::mutex> lock(choosers().mutex);
    choosers().open = std::move(open);
    choosers().save = std::move(save);
}
