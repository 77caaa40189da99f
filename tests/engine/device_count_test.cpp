// The stored OpenCL device index against two real devices. PoCL reads
// POCL_DEVICES at the first OpenCL call, so this binary makes no OpenCL call
// of its own and runs the engine in a child that has the setting.
#include "AILayers/AILayers.h"
#include "engine/ImGuiToast.h"
#include "product/PhotoCreator.h"
#include "tests/NNInference/child_check.h"
#include "tests/engine/bundle_models.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <string>

using engine_test::BundleModel;
using testing_support::runInChild;
using testing_support::ScopedEnv;

TEST(DeviceCount, AnIndexBeyondTwoDevicesIsResetAndOneWithinIsKept)
{
    ScopedEnv devices("POCL_DEVICES", "basic pthread");
    const int code = runInChild([] {
        BundleModel retouch("retouch", engine_test::linearRetouchModel(1.0f, 0.0f, 0.0f, 0.0f));
        BundleModel faceSize("facesize", engine_test::constantFaceSizeModel(0.3f));
        struct Case {
            const char* index;
            bool reset;
        };
        for (const Case c : {Case{"2", true}, Case{"1", false}}) {
            ImGui::RemoveAllNotifications();
            setToReg("Corvalle Mirevo", "ailayersFlags", c.index);
            PhotoCreator engine(false);
            CHILD_CHECK(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
            const auto toasts = ImGui::NotificationsSnapshot();
            std::string stored;
            getFromPlist("Corvalle Mirevo_ailayersFlags", stored);
            if (c.reset) {
                CHILD_CHECK(toasts.size() == 1);
                CHILD_CHECK(std::string(toasts[0].content).rfind("Selected OpenCL device number higher", 0) == 0);
                CHILD_CHECK(stored == "0");
            } else {
                CHILD_CHECK(toasts.empty());
                CHILD_CHECK(stored == "1");
            }
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
}
