// Which layers a change makes invalid, and the setters that make changes.
// The network is put together by hand: nothing here runs a kernel.
#include "NNInference/NNModel.h"
#include "NNInference/nn_error_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// 0 inpu; 1 relu(0); 2 elu(1); 3 inve(0); 4 add(2, 3); 5 relu(4); all valid.
void buildNetwork(NNModel& model)
{
    const std::pair<operationEnum, std::vector<int32_t>> layers[] = {
        {op_inpu, {}}, {op_relu, {0}}, {op_elu, {1}}, {op_inve, {0}}, {op_add, {2, 3}}, {op_relu, {4}},
    };
    for (const auto& [op, inputs] : layers) {
        auto layer = std::make_unique<NNLayer>(op);
        // Inputs are copied into the first slots; the rest keep NNLayer's initial value, which the
        // tests below read as -1 for layer 2's second slot.
        std::copy(inputs.begin(), inputs.end(), layer->inputs);
        // Every layer starts valid, so each '-' after a call comes from that call.
        layer->cacheValid = true;
        model.layers.push_back(std::move(layer));
    }
    // layerCount is kept equal to the number of layers pushed, six here.
    model.layerCount = int32_t(model.layers.size());
}

// One mark per layer: v valid, - not.
std::string validity(const NNModel& model)
{
    // For example "vv-v--" means layers 2, 4 and 5 are invalid.
    std::string marks;
    for (const auto& layer : model.layers)
        marks += layer->cacheValid ? 'v' : '-';
    return marks;
}

void makeAllValid(NNModel& model)
{
    for (const auto& layer : model.layers)
        layer->cacheValid = true;
}

} // namespace

TEST(LayerValidity, InvalidationReachesDependantsSharersAndPassesDisabledLayers)
{
    struct Case {
        const char* what;
        std::function<void(NNModel&)> prepare;
        int layer;
        const char* expected;
    };
    // Traced on the network above: invalidating 1 reaches 2, which reads 1, then 4 and 5;
    // invalidating 3 reaches 4 and 5 but not the branch 1, 2. With layer 3 writing into layer 0's
    // buffer, layer 0 and all its dependants go, so all six. An invalid disabled layer 2 is still
    // passed on to 4 and 5, while a valid disabled 2 stops the walk from 1.
    const Case cases[] = {
        {"dependants, directly and through others", [](NNModel&) {}, 1, "v--v--"},
        {"a branch beside them is left", [](NNModel&) {}, 3, "vvv---"},
        {"an invalid layer ends the walk", [](NNModel& m) { m.layers[2]->cacheValid = false; }, 2, "vv-vvv"},
        {"the layer whose buffer it writes into, and that one's dependants",
         [](NNModel& m) { m.layers[3]->colocationIndex = 0; }, 3, "------"},
        {"sharing links followed in turn",
         [](NNModel& m) {
             // Layer 5 leads to 3 and 3 to 1, so invalidating 5 reaches 1 and everything
             // downstream of it, leaving only 0 valid.
             m.layers[5]->colocationIndex = 3;
             m.layers[3]->colocationIndex = 1;
         },
         5, "v-----"},
        {"a disabled layer is passed even when invalid",
         [](NNModel& m) {
             m.layers[2]->disabled = true;
             m.layers[2]->cacheValid = false;
         },
         2, "vv-v--"},
        {"a disabled reader is not entered", [](NNModel& m) { m.layers[2]->disabled = true; }, 1, "v-vvvv"},
        {"a negative index changes nothing", [](NNModel&) {}, -1, "vvvvvv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NNModel model;
        buildNetwork(model);
        c.prepare(model);
        model.invalidateLayer(c.layer);
        EXPECT_EQ(validity(model), c.expected);
    }
    NNModel model;
    buildNetwork(model);
    // Index 6 equals the layer count: it throws and leaves every layer valid.
    EXPECT_THROW(model.invalidateLayer(6), std::out_of_range);
    EXPECT_EQ(validity(model), "vvvvvv");
}

TEST(LayerValidity, SettersInvalidateOnlyOnChangeAndRefuseWhatIsOutsideTheNetwork)
{
    NNModel model;
    buildNetwork(model);
    // Two float arguments, so index 2 is past the end in the refusals below.
    model.layers[2]->floatArguments = {0.5f, 2.0f};

    // Each call repeats the current value: float 1 is already 2.0, the int argument stays 0 as the
    // unchanged marks show, and layer 2 already reads layer 1.
    model.setLayerArgumentsFloat(2, 1, 2.0f);
    model.setLayerArgumentInt(2, 0);
    model.setLayerInput(2, 0, 1);
    EXPECT_EQ(validity(model), "vvvvvv") << "equal values change nothing";

    // A real change invalidates layer 2 and its dependants 4 and 5.
    model.setLayerArgumentsFloat(2, 1, 3.0f);
    EXPECT_EQ(model.layers[2]->floatArguments[1], 3.0f);
    EXPECT_EQ(validity(model), "vv-v--");
    makeAllValid(model);
    model.setLayerArgumentInt(3, 2);
    EXPECT_EQ(model.layers[3]->intArgument, 2);
    EXPECT_EQ(validity(model), "vvv---");
    makeAllValid(model);
    // Layer 5 has no dependants, so rewiring it invalidates only itself.
    model.setLayerInput(5, 0, 3);
    EXPECT_EQ(model.layers[5]->inputs[0], 3);
    EXPECT_EQ(validity(model), "vvvvv-");
    makeAllValid(model);

    struct Refusal {
        const char* what;
        std::function<void()> call;
    };
    // Inputs must name an earlier layer or -1 for an empty slot; every refusal throws out_of_range
    // before changing anything.
    const Refusal refusals[] = {
        {"layer past the end", [&] { model.setLayerArgumentsFloat(6, 0, 1.0f); }},
        {"negative layer", [&] { model.setLayerArgumentInt(-1, 1); }},
        {"float argument past the end", [&] { model.setLayerArgumentsFloat(2, 2, 1.0f); }},
        {"negative float argument", [&] { model.setLayerArgumentsFloat(2, -1, 1.0f); }},
        {"input slot 10", [&] { model.setLayerInput(2, 10, 0); }},
        {"negative input slot", [&] { model.setLayerInput(2, -1, 0); }},
        {"input that is the layer itself", [&] { model.setLayerInput(2, 1, 2); }},
        {"input that is a later layer", [&] { model.setLayerInput(2, 1, 4); }},
        {"input below -1", [&] { model.setLayerInput(2, 1, -2); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_THROW(r.call(), std::out_of_range);
    }
    // No refused call invalidated a layer or altered a value.
    EXPECT_EQ(validity(model), "vvvvvv");
    EXPECT_EQ(model.layers[2]->inputs[1], -1);
    EXPECT_EQ(model.layers[2]->floatArguments, (std::vector<float>{0.5f, 3.0f}));
}

TEST(LayerValidity, ASizedLayerKeepsTheShapesItsKernelsWereMadeFor)
{
    NNModel model;
    buildNetwork(model);
    // Images as shape inference would leave them; layer 3 has 4 channels.
    const int channels[] = {3, 3, 3, 4, 3, 3};
    for (int c : channels)
        model.images.push_back(std::make_unique<NNImage>(8, 6, c, false, nullptr));

    model.setLayerInput(5, 0, 2); // 8 x 6 x 3 for 8 x 6 x 3
    EXPECT_EQ(model.layers[5]->inputs[0], 2);
    makeAllValid(model);
    // Once images exist, a new input must match the shape the layer was sized for, and an add
    // reads only slots 0 and 1; each refusal throws invalid_argument and keeps the old input.
    EXPECT_THROW(model.setLayerInput(5, 0, 3), std::invalid_argument) << "another channel count";
    EXPECT_THROW(model.setLayerInput(4, 2, 1), std::invalid_argument) << "a slot the kernels do not read";
    EXPECT_THROW(model.setLayerInput(4, 1, -1), std::invalid_argument) << "a slot the kernels read";
    EXPECT_EQ(model.layers[5]->inputs[0], 2);
    EXPECT_EQ(model.layers[4]->inputs[1], 3);
    EXPECT_EQ(model.layers[4]->inputs[2], -1);
    // The refused calls after makeAllValid left every layer valid.
    EXPECT_EQ(validity(model), "vvvvvv");
}

TEST(LayerValidity, ARunNeedsASizedNetworkAndConnectedInputs)
{
    // The log is shared, so it is cleared before each expectation reads it.
    oclErrorLog.clear();
    NNModel model;
    buildNetwork(model);
    for (const auto& layer : model.layers)
        layer->cacheValid = false;
    // Not sized: the images (and their buffers) do not exist.
    EXPECT_FALSE(model.processLayers(nullptr, false));
    EXPECT_NE(oclErrorLog.text().find("processLayers Error: the network is not sized"), std::string::npos)
        << oclErrorLog.text();

    // Sized, but layer 4 names a third input with its second slot empty: the
    // run stops there instead of looking up image -1.
    for (int i = 0; i < 6; ++i)
        model.images.push_back(std::make_unique<NNImage>(8, 6, 3, false, nullptr));
    // Images and the sized flag are set by hand, so no shape inference runs.
    model.sizesCalculated = true;
    // Only layers 4 and 5 stay invalid, and the expected log names layer 4.
    for (int i = 0; i < 4; ++i)
        model.layers[size_t(i)]->cacheValid = true;
    model.layers[4]->inputs[1] = -1;
    model.layers[4]->inputs[2] = 3;
    oclErrorLog.clear();
    EXPECT_FALSE(model.processLayers(nullptr, false));
    // The log must hold these lines in this order: the missing input, then AILayers, then the
    // failing layer's number and operation.
    EXPECT_NE(oclErrorLog.text().find("Input not connected for layer 4\nAILayers\nError processing layer 4add \n"),
              std::string::npos)
        << oclErrorLog.text();
    // The layer whose run failed is left invalid.
    EXPECT_FALSE(model.layers[4]->cacheValid);
}
