// The kernel texts as texts: every specialised text is free of placeholders,
// every text names one kernel KERNEL_NAME with the argument list its launch
// sets, and a program holding every text twice (as a network with repeated
// layers does) builds.
#include "tests/NNInference/kernel_check.h"

#include "NNInference/kernel_texts.h"

#include <regex>

using namespace kernel_testing;

namespace {

// One kernel text with the argument types its launch sets; a text specialised with different words
// appears once per word.
struct Text {
    const char* name;
    const char* text;
    const char* arguments; // type names in order
    const char* word;      // defined around the text, for the group-norm variants
};

// #name puts the member's own name in the entry for traces and failure messages; TEXT leaves the
// word empty.
#define TEXT(name, arguments) {#name, kernel_texts::name, arguments, ""}
#define TEXT_WITH(name, arguments, word) {#name, kernel_texts::name, arguments, word}

// Type lists in argument order, joined by commas without spaces as argumentTypes reports them:
// kOneInput is two buffers, then three ints.
const char* const kOneInput = "float*,float*,int,int,int";
const char* const kTwoInputs = "float*,float*,float*,int,int,int";
const char* const kWeighted = "float*,float*,float*,float*,int,int,int";

// The group-norm and matrix-vector texts appear once per word, so each variant is specialised and
// built on its own.
const Text kTexts[] = {
    TEXT(kernel_zero, kOneInput),
    TEXT(kernel_add, kTwoInputs),
    TEXT(kernel_subtract, kTwoInputs),
    TEXT(kernel_mult, kTwoInputs),
    TEXT(kernel_invert, kOneInput),
    TEXT(kernel_activation_elu, kOneInput),
    TEXT(kernel_activation_relu, kOneInput),
    TEXT(kernel_activation_leakyrelu1, kOneInput),
    TEXT(kernel_activation_leakyrelu3, kOneInput),
    TEXT(kernel_activation_sigmoid, kOneInput),
    TEXT(kernel_activation_clip, kOneInput),
    TEXT(kernel_copy, kOneInput),
    TEXT(kernel_conv2dt, kWeighted),
    TEXT(kernel_point_wise_conv, kWeighted),
    TEXT(kernel_depth_wise_conv, kWeighted),
    TEXT(kernel_separableconv, "float*,float*,float*,float*,float*,int,int,int"),
    TEXT(kernel_average_pooling, kOneInput),
    TEXT(kernel_average_pooling_strides1, kOneInput),
    TEXT(kernel_average_pooling_3x3strides1, kOneInput),
    TEXT(kernel_max_pooling, kOneInput),
    TEXT(kernel_global_average_pooling2d, "float*,float*,int,int,int,int"),
    TEXT(kernel_global_max_pooling, "float*,float*,int,int,int,int"),
    TEXT(kernel_upsampling2d, kOneInput),
    TEXT(kernel_upsamplingbilinear2d, kOneInput),
    TEXT(kernel_concatenate2, kTwoInputs),
    TEXT(kernel_concatenate3, "float*,float*,float*,float*,int,int,int"),
    TEXT(kernel_split, "float*,float*,int,int,int,int"),
    TEXT(kernel_tile, kOneInput),
    TEXT(kernel_dense, kWeighted),
    TEXT(kernel_bias, "float*,float*,float*,int"),
    TEXT(kernel_iir_blur_horizontal, "float*,float*,int,int,int,float,float"),
    TEXT(kernel_iir_blur_vertical, "float*,float*,int,int,int,float,float"),
    TEXT(kernel_bilateral_filter, "float*,float*,int,int,int,int,float,float"),
    TEXT(kernel_median_filter, "float*,float*,int,int,int,float,float"),
    TEXT(kernel_median_luma_filter, "float*,float*,int,int,int,float,float"),
    TEXT(kernel_rgb2yuv, "float*,float*"),
    TEXT(kernel_yuv2rgb, "float*,float*"),
    TEXT(kernel_saturation, "float*,float*,int,int,int,float"),
    TEXT(kernel_mix2, "float*,float*,float*,int,int,int,float,float,float,float,float,float"),
    TEXT(kernel_linear_axplusb, "float*,float*,int,int,int,float,float"),
    TEXT_WITH(kernel_groupnorm, "float*,float*,int", "SUM"),
    TEXT_WITH(kernel_groupnorm, "float*,float*,int", "SQUARE"),
    TEXT_WITH(kernel_matrix_vector, "float*,float*,float*,int", "PLUS"),
    TEXT_WITH(kernel_matrix_vector, "float*,float*,float*,int", "MULTIPLY"),
    TEXT_WITH(kernel_matrix_vector, "float*,float*,float*,int", "MINUS"),
    TEXT_WITH(kernel_groupnorm_step2, "float*,float*,float*,int,int,int", "AVERAGE"),
    TEXT_WITH(kernel_groupnorm_step2, "float*,float*,float*,int,int,int", "DEVIATION"),
};

// Names that specialisation must replace; INPUT_CHANNELS_4 is not on the list, so it may remain in
// specialised code.
const char* const kPlaceholders[] = {
    "KERNEL_NAME",       "STRIDES",          "DILATION_RATE",    "SOURCE_IMAGE_WIDTH", "SOURCE_IMAGE_HEIGHT",
    "FILTER_WIDTH",      "FILTER_HEIGHT",    "HALF_WIDTH_CEIL",  "HALF_WIDTH_FLOOR",   "HALF_HEIGHT_CEIL",
    "HALF_HEIGHT_FLOOR", "INPUT_CHANNELS_1", "INPUT_CHANNELS_2", "INPUT_CHANNELS_3",   "INPUT_CHANNELS_T",
    "OUTPUT_CHANNELS",   "ACTIVATION",       "MEDIANCOEF",
};

// A layer's numbers in the scalar form (3 channels) or the vector form (8).
KernelMacros layer(int channels)
{
    // Every number but the channel count is fixed, with a 3 by 4 filter and an 11 by 9 source, so
    // width and height placeholders take different values.
    KernelMacros m;
    m.inputChannels = channels;
    m.inputChannels2 = 2;
    m.inputChannels3 = 1;
    m.outputChannels = 5;
    m.sourceWidth = 11;
    m.sourceHeight = 9;
    m.strides = 2;
    m.dilationRate = 2;
    m.filterWidth = 3;
    m.filterHeight = 4;
    m.activation = "activationElu";
    return m;
}

// Counts non-overlapping matches: each search resumes after the end of the last, so "aa" occurs
// once in "aaa". A placeholder also counts when it is part of a longer name.
size_t occurrences(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        count++;
    return count;
}

// Reads the argument count, then each argument's type name, and joins them with commas; names
// longer than 63 characters are cut. Type names are only available when the program was built with
// -cl-kernel-arg-info, as the build below does.
std::string argumentTypes(cl_kernel kernel)
{
    // Starting from 0 means a failed count query gives an empty list, which matches no expected
    // one.
    cl_uint count = 0;
    clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof(count), &count, nullptr);
    std::string types;
    for (cl_uint i = 0; i < count; i++) {
        char name[64] = {};
        clGetKernelArgInfo(kernel, i, CL_KERNEL_ARG_TYPE_NAME, sizeof(name) - 1, name, nullptr);
        types += (i ? "," : "") + std::string(name);
    }
    return types;
}

} // namespace

TEST(KernelTexts, SpecialisedCodeHoldsNoPlaceholderButInputs4)
{
    for (const Text& t : kTexts) {
        for (int channels : {3, 8}) {
            for (bool fixStrideOrigin : {false, true}) {
                SCOPED_TRACE(std::string(t.name) + ", channels " + std::to_string(channels) +
                             (fixStrideOrigin ? ", moved origin" : ""));
                // Every text in both forms and with both origins is specialised under the name
                // kernel7; comments are stripped first so a placeholder named only in a comment
                // does not count.
                const std::string code =
                    stripComments(specialise(t.text, "kernel7", layer(channels), fixStrideOrigin, t.word));
                for (const char* placeholder : kPlaceholders)
                    EXPECT_EQ(occurrences(code, placeholder), 0u) << placeholder;
            }
        }
    }
}

TEST(KernelTexts, EachTextDefinesOneKernelNamedByThePlaceholder)
{
    // Captures the name after __kernel void, allowing any whitespace before the parenthesis.
    const std::regex kernelDefinition(R"(__kernel\s+void\s+(\w+)\s*\()");
    for (const Text& t : kTexts) {
        SCOPED_TRACE(t.name);
        const std::string code = stripComments(t.text);
        auto first = std::sregex_iterator(code.begin(), code.end(), kernelDefinition);
        // Exactly one kernel definition per text, counted on the unspecialised text with comments
        // stripped.
        ASSERT_EQ(std::distance(first, std::sregex_iterator()), 1);
        EXPECT_EQ((*first)[1].str(), "KERNEL_NAME");
    }
    // The prelude is not specialised: it may hold neither placeholders nor
    // kernels.
    const std::string prelude = stripComments(kernel_texts::kernel_activations);
    for (const char* placeholder : kPlaceholders)
        EXPECT_EQ(occurrences(prelude, placeholder), 0u) << placeholder;
    EXPECT_EQ(occurrences(prelude, "__kernel"), 0u);
    // The moved stride origin rewrites this literal text.
    for (const char* text : {kernel_texts::kernel_conv2dt, kernel_texts::kernel_depth_wise_conv,
                             kernel_texts::kernel_separableconv})
        EXPECT_EQ(occurrences(stripComments(text), "+(STRIDES/2)"), 2u);
}

TEST(KernelTexts, EveryTextTwiceBuildsWithItsArgumentList)
{
    // Each text twice, once in the scalar and once in the vector form, as a
    // network with two layers of one kind holds it: helpers and macros of one
    // copy must not clash with the other.
    KernelBatch batch;
    // Built kernel names paired with their entries; the pointers refer to the static kTexts table,
    // so they outlive the loop.
    std::vector<std::pair<std::string, const Text*>> kernels;
    for (const Text& t : kTexts)
        for (int channels : {3, 8})
            kernels.emplace_back(batch.add(t.text, layer(channels), channels == 8, t.word), &t);
    // A harness that is not ready stops the test here with its error text, before any build.
    ASSERT_TRUE(harness().ready()) << harness().error();
    // The arg-info option lets argumentTypes read type names from the built kernels.
    ASSERT_TRUE(harness().build(batch.texts(), "-cl-kernel-arg-info")) << harness().error();
    for (const auto& [name, text] : kernels) {
        SCOPED_TRACE(text->name + std::string(" ") + text->word);
        cl_kernel kernel = harness().kernel(name);
        ASSERT_NE(kernel, nullptr) << harness().error();
        // The reported types must match the entry's list exactly, order and spelling included.
        EXPECT_EQ(argumentTypes(kernel), text->arguments);
    }
}
