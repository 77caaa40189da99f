// Opening a web address: xdg-open is started from PATH without a shell, the
// address arrives as one argument whatever it holds, and a missing xdg-open
// is no error for the caller to show.
#include "platform/url_opener.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// The stub runs in its own time.
bool waitForFile(const std::string& path)
{
    return testing_support::waitUntil([&] { return testing_support::fileExists(path); });
}

TEST(UrlOpener, StartsXdgOpenWithTheAddressAsOneArgument)
{
    TempDir stubs;
    const std::string received = stubs.file("received");
    const std::string stub = stubs.file("xdg-open");
    // Writes its argument count and arguments, one per line, into
    // "received" beside itself, then marks the end. It finds its folder from
    // its own path rather than from one written into it, which any quote in
    // the temporary folder's path would break.
    testing_support::writeFile(stub, "#!/bin/sh\nat=$(dirname \"$0\")\n"
                                     "printf '%s\\n' \"$#\" \"$@\" > \"$at/received.part\"\n"
                                     "mv \"$at/received.part\" \"$at/received\"\n");
    ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    ScopedEnv onPath("PATH", stubs.path() + ":" + path);

    const std::string address = "https://corvalle.example/licence?a=1&b=2 $(touch " + stubs.file("ran") + ");x";
    ASSERT_TRUE(openUrlInBrowser(address));
    ASSERT_TRUE(waitForFile(received));
    EXPECT_EQ(testing_support::readFile(received), "1\n" + address + "\n");
    EXPECT_FALSE(testing_support::fileExists(stubs.file("ran"))) << "the address went through a shell";
}

TEST(UrlOpener, WithoutXdgOpenNothingStarts)
{
    TempDir empty;
    ScopedEnv nowhere("PATH", empty.path());
    EXPECT_FALSE(openUrlInBrowser("https://corvalle.example/licence"));
}

} // namespace
