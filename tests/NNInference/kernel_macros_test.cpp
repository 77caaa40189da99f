/*
 * Checks the text substitutions that turn a kernel text into a layer's kernel. replaceAll must not
 * rescan the text it inserts. applyKernelMacros must map each placeholder to the layer value or
 * leave it alone. The stride-origin option must rewrite the origin term before the numbers are
 * substituted.
 */
#include "NNInference/kernel_macros.h"

#include <gtest/gtest.h>

TEST(KernelMacros, ReplaceAllDoesNotRescanInsertedText)
{
    std::string text = "aXbXc";
    // If inserted text were scanned again, "X" to "XX" would never finish; each original X is
    // replaced exactly once.
    replaceAll(text, "X", "XX");
    EXPECT_EQ(text, "aXXbXXc");
    text = "KERNEL_NAME KERNEL_NAME";
    replaceAll(text, "KERNEL_NAME", "kernel7_0");
    EXPECT_EQ(text, "kernel7_0 kernel7_0");
}

TEST(KernelMacros, SubstitutionTable)
{
    KernelMacros v;
    v.inputChannels = 6;
    v.inputChannels2 = 2;
    v.inputChannels3 = 1;
    v.outputChannels = 16;
    v.sourceWidth = 640;
    v.sourceHeight = 480;
    v.strides = 2;
    v.dilationRate = 3;
    v.filterWidth = 4;
    v.filterHeight = 3;
    v.activation = "activationRelu";
    v.medianCoefficient = 128;
    struct Case {
        const char* in;
        const char* out;
    };
    // With 6 input channels, INPUTS_4 is left as written and INPUT_CHANNELS_T becomes 6. The HALF_
    // entries are the values expected for a 4 x 3 filter.
    const Case cases[] = {
        {"INPUT_CHANNELS_T", "6"},
        {"INPUTS_4", "INPUTS_4"},
        {"INPUT_CHANNELS_1,INPUT_CHANNELS_2,INPUT_CHANNELS_3", "6,2,1"},
        {"OUTPUT_CHANNELS", "16"},
        {"SOURCE_IMAGE_WIDTH*SOURCE_IMAGE_HEIGHT", "640*480"},
        {"STRIDES DILATION_RATE", "2 3"},
        {"FILTER_WIDTH FILTER_HEIGHT", "4 3"},
        {"HALF_WIDTH_CEIL HALF_WIDTH_FLOOR HALF_HEIGHT_CEIL HALF_HEIGHT_FLOOR", "2 1 1 1"},
        {"ACTIVATION(x)", "activationRelu(x)"},
        {"MEDIANCOEF", "128"},
        {"x*STRIDES+(STRIDES/2)", "x*2+(2/2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyKernelMacros(c.in, v, false), c.out) << c.in;

    v.inputChannels = 8;
    // With 8 input channels, a multiple of 4, INPUT_CHANNELS_T becomes 2 and INPUTS_4 becomes
    // TRUE, while INPUT_CHANNELS_1 still gives the full 8.
    EXPECT_EQ(applyKernelMacros("INPUT_CHANNELS_T INPUTS_4 INPUT_CHANNELS_1", v, false), "2 TRUE 8");
}

TEST(KernelMacros, FixStrideOriginRewritesBeforeSizes)
{
    KernelMacros v;
    v.strides = 2;
    v.filterWidth = 3;
    // With the option on, the STRIDES/2 origin term is rewritten to (STRIDES-(FILTER_WIDTH%2))/2
    // before the numbers go in. Here that gives (2-(3%2))/2, and without the option the term stays
    // 2/2.
    EXPECT_EQ(applyKernelMacros("x*STRIDES+(STRIDES/2)", v, true), "x*2+((2-(3%2))/2)");
    EXPECT_EQ(applyKernelMacros("x*STRIDES+(STRIDES/2)", v, false), "x*2+(2/2)");
}
