#include "tests/support/private_locale.h"

#include <clocale>
#include <vector>

namespace testing_support {
namespace {

bool builtIn(const std::string& name)
{
    return name == "C" || name == "POSIX";
}

// Builds `name` ("<locale>.<charmap>") into `folder`; empty when it did,
// otherwise why not.
std::string buildLocale(const std::string& name, const std::string& folder)
{
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return "the locale \"" + name + "\" names no charmap (<locale>.<charmap>)";
    const std::string localedef = findOnPath("localedef");
    if (localedef.empty())
        return "localedef is not installed (Debian package locales), so " + name + " cannot be built";
    const SeparateRun run =
        runProgramApart({localedef, "-i", name.substr(0, dot), "-f", name.substr(dot + 1), folder + "/" + name});
    // localedef ends with 1 after mere warnings and still writes the locale;
    // whether it wrote one is what counts.
    if (!fileExists(folder + "/" + name + "/LC_CTYPE"))
        return "localedef could not build " + name + " (exit status " + std::to_string(run.status) +
               "): " + run.errors + run.output;
    return {};
}

} // namespace

ScopedLocale::ScopedLocale(int category, const std::string& name) : category_(category)
{
    const char* current = std::setlocale(category, nullptr);
    previous_ = current ? current : "C";
    if (!builtIn(name)) {
        folder_ = std::make_unique<TempDir>();
        problem_ = buildLocale(name, folder_->path());
        if (!problem_.empty())
            return;
        locpath_ = std::make_unique<ScopedEnv>("LOCPATH", folder_->path());
    }
    if (!std::setlocale(category, name.c_str())) {
        locpath_.reset();
        problem_ = "setlocale refused " + name;
    }
}

ScopedLocale::~ScopedLocale()
{
    if (!active())
        return;
    // The previous locale was found under the previous LOCPATH.
    locpath_.reset();
    std::setlocale(category_, previous_.c_str());
}

} // namespace testing_support
