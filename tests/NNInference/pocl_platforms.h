// PoCL seen as two OpenCL platforms, for the tests of device choice across
// platforms.
#pragma once

#include "tests/support/test_support.h"

#include <string>

// While it lives, the ICD loader of a process that has not called OpenCL yet
// offers PoCL twice, each platform with the devices "basic" and "pthread":
// OCL_ICD_VENDORS points at a folder of two .icd files naming PoCL's library.
// Not ready when this machine has no PoCL entry to copy.
class TwoPoclPlatforms {
public:
    TwoPoclPlatforms() : ready_(writeVendors(vendors_)) {}
    bool ready() const { return ready_; }

private:
    static bool writeVendors(const testing_support::TempDir& folder)
    {
        const std::string pocl = testing_support::readFile("/etc/OpenCL/vendors/pocl.icd");
        if (pocl.empty())
            return false;
        testing_support::writeFile(folder.file("first.icd"), pocl);
        testing_support::writeFile(folder.file("second.icd"), pocl);
        return true;
    }

    testing_support::TempDir vendors_;
    bool ready_;
    testing_support::ScopedEnv icd_{"OCL_ICD_VENDORS", vendors_.path()};
    testing_support::ScopedEnv devices_{"POCL_DEVICES", "basic pthread"};
};
