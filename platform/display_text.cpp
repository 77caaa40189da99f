/*
 * Repairs a byte string into valid UTF-8 with GLib, copying GLib's result into a std::string
 * before g_free releases it.
 */
#include "platform/display_text.h"

#include <glib.h>

#include <memory>

std::string displayableText(const std::string& text)
{
    const std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), gssize(text.size())),
                                                         &g_free);
    return valid ? std::string(valid.get()) : std::string();
}
