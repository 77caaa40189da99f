// Locales a test machine need not have installed. A test of what the user
// sees under a Turkish or German locale builds that locale with glibc's
// localedef into a folder of its own and has glibc find it through LOCPATH,
// which glibc reads at every setlocale; nothing of the system changes.
#pragma once

#include "tests/support/test_support.h"

#include <memory>
#include <string>

namespace testing_support {

// Sets one category of the C library's locale (LC_CTYPE, LC_NUMERIC, ...) for
// a scope. "C" and "POSIX" are set as they are; any other name,
// "<locale>.<charmap>" as in "tr_TR.ISO-8859-9", is built from
// /usr/share/i18n/locales/<locale> and the charmap into a private folder, and
// LOCPATH names that folder while the guard lives. When the guard goes, the
// category's previous locale and LOCPATH come back.
// The character types under which a file name's capitals fold apart: C, and
// Turkish ("I" is not the capital of "i") in UTF-8 and in ISO-8859-9. A
// name's extension must name its format under each.
inline constexpr const char* kCaseFoldingLocales[] = {"C", "tr_TR.UTF-8", "tr_TR.ISO-8859-9"};

class ScopedLocale {
public:
    ScopedLocale(int category, const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // True when the category is set; otherwise the category and LOCPATH are
    // as they were, and problem() says why (no localedef, a failed build, a
    // locale setlocale refused).
    bool active() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

private:
    int category_;
    std::string previous_;
    std::string problem_;
    std::unique_ptr<TempDir> folder_;
    std::unique_ptr<ScopedEnv> locpath_;
};

} // namespace testing_support

// Skips the test, with the reason, when `guard` (a ScopedLocale) could not
// set its locale.
#define CORVALLE_REQUIRE_LOCALE(guard)                                                                         \
    do {                                                                                                       \
        if (!(guard).active())                                                                                 \
            GTEST_SKIP() << (guard).problem();                                                                 \
    } while (0)
