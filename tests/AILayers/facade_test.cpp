// The inference facade around its back-end: settings, texts, information,
// single predictions, and a facade without a back-end.
#include "tests/AILayers/facade_support.h"

#include "AILayers/ModelLogic.h"
#include "tests/support/test_support.h"
#include "tools/model_writer/model_writer.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace {

// A facade for a model system without a back-end: no OpenCL is touched.
std::unique_ptr<AILayers> facadeWithoutBackEnd()
{
    // The cast value picks a model system for which the facade builds no back-end, as the null
    // modelLogic checked below shows.
    return std::make_unique<AILayers>(0, "segmentationMirevo", static_cast<ModelSystem>(1));
}

} // namespace

TEST(Facade, InitialisationReadsItsSettingsAndNeverThrowsOnACorruptOne)
{
    // Each case stores the two settings as text and gives the tile count and logging flag the
    // facade should then hold.
    struct Case {
        const char* tilesSplit; // null: not stored
        const char* logging;
        int expectedTiles;
        bool expectedLogging;
    };
    // Tile counts that do not parse or do not fit an int ("abc", 99999999999) give 0; "yes" leaves
    // logging off, while both "1" and "2" turn it on.
    const Case cases[] = {
        {nullptr, nullptr, 0, false}, {"41", "0", 41, false}, {"7", "2", 7, true},
        {"abc", "yes", 0, false},     {"99999999999", "1", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tilesSplit ? c.tilesSplit : "-") + " / " + (c.logging ? c.logging : "-"));
        // Each case gets its own empty settings folder through the environment, so a value stored
        // by one case cannot reach the next.
        testing_support::TempDir settings;
        testing_support::ScopedEnv folder("CORVALLE_SETTINGS_DIR", settings.path());
        if (c.tilesSplit)
            setToReg("AILayers", "tilessplit", c.tilesSplit);
        if (c.logging)
            setToReg("AILayers", "logging", c.logging);

        auto facade = facadeWithoutBackEnd();
        char buildText[1000];
        // The buffer is filled with 'x' first, so the string check proves the facade wrote a
        // terminated text over it.
        std::memset(buildText, 'x', sizeof buildText);
        // Stdout is captured because initialising without a back-end prints a fixed warning line.
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(facade->initializeAILayers("Corvalle Mirevo", buildText));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "AILayers::initializeAILayers - modelLogicNotInitialized!\n");
        EXPECT_STREQ(buildText, "AI000Mac000000");
        EXPECT_EQ(facade->tilesSplit, c.expectedTiles);
        EXPECT_EQ(facade->loggingEnabled, c.expectedLogging);
        EXPECT_EQ(facade->productName, "Corvalle Mirevo");
        // A missing setting is written back with its default.
        EXPECT_EQ(getFromReg("AILayers", "logging", "missing"), c.logging ? c.logging : "0");
    }
}

TEST(Facade, WithoutBackEndEveryOperationFailsQuietly)
{
    auto facade = facadeWithoutBackEnd();
    EXPECT_EQ(facade->modelLogic, nullptr);
    const std::string model = identityNetwork();
    // Each call below returns false, null or an empty text instead of throwing when modelLogic is
    // null.
    EXPECT_FALSE(facade->loadModel(model.data(), unsigned(model.size()), "", ""));
    EXPECT_FALSE(facade->modelLoaded());
    const float pixels[12] = {};
    EXPECT_EQ(facade->predictFloat(pixels, 2, 2, 3, false, true), nullptr);
    EXPECT_EQ(facade->predict(pixels, 2, 2, 3, false), nullptr);
    // done starts true so the check proves the asynchronous call clears it.
    bool done = true;
    EXPECT_EQ(facade->predictFloatAsync(pixels, 2, 2, 3, done), nullptr);
    EXPECT_FALSE(done);

    // The text is emptied, but the device count keeps its sentinel -5.
    char text[1000] = "unchanged";
    int devices = -5;
    facade->getNNEngineInformation("Corvalle Mirevo", text, &devices);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(devices, -5);
    EXPECT_EQ(facade->getDeviceName(&devices), "");
    EXPECT_EQ(facade->getModelInformation("", 0), "");
    facade->deallocateModel();
    facade->invalidateCache();

    // The tiled prediction releases its output and says nothing more.
    ASSERT_TRUE(facade->predictionImage.allocate(2, 2, 1));
    EXPECT_EQ(facade->predictByTilesFloat(pixels, 2, 2, 3, 1024, 674, 1, nullptr, nullptr), nullptr);
    EXPECT_TRUE(facade->predictionImage.empty());
    EXPECT_EQ(facade->predictionImage.width, 0);

    // The first read returns the stored message with its leading line feed; the second shows that
    // reading empties it.
    EXPECT_EQ(facade->getErrorText(2048), "\nAILayersClass: modelLogic is null!");
    EXPECT_EQ(facade->getErrorText(2048), "");
}

TEST(Facade, ErrorTextJoinsBackEndAndOwnTextsAndEmptiesBoth)
{
    LoadedFacade loaded = loadedFacade(identityNetwork());
    AILayers& facade = *loaded;
    EXPECT_EQ(facade.getErrorText(2048), "");

    // A file the reader refuses leaves its message with the back-end.
    const std::string broken = "NN";
    EXPECT_FALSE(facade.loadModel(broken.data(), unsigned(broken.size()), "", ""));
    facade.errorText = "own message";

    // Negative lengths return fixed texts instead of the messages, and leave the pending messages
    // for the next read.
    EXPECT_EQ(facade.getErrorText(-12), "Jul 28 2023");
    EXPECT_EQ(facade.getErrorText(-11), "0Mac000000");
    const std::string text = facade.getErrorText(2048);
    EXPECT_NE(text.find("Fatal NN error: Model has 0 size"), std::string::npos) << text;
    // The back-end's message comes first and the facade's own text follows after a line feed.
    EXPECT_EQ(text.substr(text.size() - std::strlen("\nown message")), "\nown message");
    EXPECT_EQ(facade.getErrorText(2048), "");

    // Only the back-end's text: no line feed of the facade's is added.
    EXPECT_FALSE(facade.loadModel(broken.data(), unsigned(broken.size()), "", ""));
    const std::string alone = facade.getErrorText(2048);
    EXPECT_EQ(alone.find("own message"), std::string::npos);
    EXPECT_NE(alone.find("Fatal NN error: Model has 0 size"), std::string::npos) << alone;
}

TEST(Facade, InformationTextsAndVersion)
{
    model_writer::ModelWriter w(5);
    // The timestamp 19000 is what both information texts and the version report.
    w.timestamp(19000);
    model_writer::Conv conv;
    conv.filterWidth = conv.filterHeight = 1;
    conv.inputChannels = 3;
    conv.outputChannels = 16;
    w.outputs({w.unary("relu", w.conv2d(w.input(3), conv))});
    LoadedFacade loaded = loadedFacade(w.bytes());
    AILayers& facade = *loaded;

    // The version follows the timestamp: 19000 gives 1.019.
    EXPECT_FLOAT_EQ(facade.getAILayersVersion(), 1.019f);
    // Before any prediction no buffer has been sized, so GPU memory reads 0 Mb.
    EXPECT_EQ(facade.getModelInformation("ignored", 7), "Model version: 19000   GPURAM: 0 Mb") << "not sized yet";
    OwnedImage<float> photo = distinctPhoto(512, 512);
    ASSERT_NE(facade.predictFloat(photo.data(), 512, 512, 3, false, true), nullptr);

    // Two buffers: the input's 512 x 512 x 3 floats (3 MiB) and the
    // convolution's 512 x 512 x 16 (16 MiB), which cannot share the buffer
    // it reads; the ReLU computes in place in the convolution's buffer and
    // takes nothing more.
    const std::string information = facade.getModelInformation("ignored", 7);
    EXPECT_EQ(information, "Model version: 19000   GPURAM: 19 Mb");
    char text[1000];
    // The form with a buffer writes only the model version into it.
    facade.getModelInformation("ignored", 7, text);
    EXPECT_STREQ(text, "19000");

    int devices = 0;
    std::memset(text, 'x', sizeof text);
    facade.getNNEngineInformation("Corvalle Mirevo", text, &devices);
    EXPECT_GE(devices, 1);
    EXPECT_GT(std::strlen(text), 0u);
    EXPECT_LE(std::strlen(text), 999u);
    // The device name returned for a null count begins with the text the information call wrote.
    EXPECT_EQ(facade.getDeviceName(nullptr).substr(0, std::strlen(text)), text);
}

TEST(Facade, SinglePredictionsReturnTheNetworksOutput)
{
    LoadedFacade loaded = loadedFacade(identityNetwork());
    AILayers& facade = *loaded;
    OwnedImage<float> photo = distinctPhoto(40, 30);
    const size_t samples = 40 * 30 * 3;

    // With identity weights the output equals the photo bit for bit, so memcmp can compare whole
    // buffers.
    const float* out = facade.predictFloat(photo.data(), 40, 30, 3, false, true);
    ASSERT_NE(out, nullptr) << facade.getErrorText(2048);
    EXPECT_EQ(std::memcmp(out, photo.data(), samples * sizeof(float)), 0);

    bool done = false;
    // The asynchronous form has finished by the time it returns, as done shows.
    out = facade.predictFloatAsync(photo.data(), 40, 30, 3, done);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(done);
    EXPECT_EQ(std::memcmp(out, photo.data(), samples * sizeof(float)), 0);

    // The seven-argument form hands the caller a copy of its own.
    std::unique_ptr<float[]> copy(facade.predict(photo.data(), 40, 30, 3, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy.get(), photo.data(), samples * sizeof(float)), 0);

    // An input the network refuses (4 channels) gives null, not a stale output.
    OwnedImage<float> four = distinctPhoto(40, 30, 4);
    // The facade must not hand back the previous call's output when the network refuses the input.
    EXPECT_EQ(facade.predictFloat(four.data(), 40, 30, 4, false, true), nullptr);
    EXPECT_FALSE(facade.getErrorText(2048).empty());
}

TEST(Facade, TiledPredictionWritesItsLogLinesWhenLoggingIsOn)
{
    // Logging is stored before the facade is built because loadedFacade's initialisation reads it.
    setToReg("AILayers", "logging", "1");
    LoadedFacade loaded = loadedFacade(meanNetwork());
    AILayers& facade = *loaded;
    ASSERT_TRUE(facade.loggingEnabled);
    OwnedImage<float> photo = distinctPhoto(700, 300);
    // A 700 x 300 photo with tiles of 1024 x 674 is expected to log tiles 0x0 and 1x0.
    ASSERT_NE(facade.predictByTilesFloat(photo.data(), 700, 300, 3, 1024, 674, 1, nullptr, nullptr), nullptr);

    const std::string log = testing_support::readFile(tempLogPath("ailayers.log"));
    for (const char* line : {" *predictByTilesFloat start\n\n", " *** Processing tile 0x0\n\n",
                             " *** Processing tile 1x0\n\n", " PredictByTilesFloat Done, returning "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The last log line prints the first output sample; std::to_string gives six decimals, so the
    // expected text is built the same way.
    const float first = facade.predictionImage.data[0];
    EXPECT_NE(log.find("returning " + std::to_string(first) + "\n\n"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("returning [0-9]+\\.[0-9]{6}\n")));
}
