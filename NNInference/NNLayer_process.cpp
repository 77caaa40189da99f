// NNLayer: running a layer's kernel on its input and output images. The
// argument lists follow the kernels of the library: buffers first, then the
// channel counts and sizes, then the layer's float arguments in file order.
#include "NNInference/NNLayer.h"

#include "NNInference/NNImage.h"
#include "NNInference/kernel_arguments.h"
#include "NNInference/nn_error_log.h"

bool NNLayer::processImages(NNImage& input, NNImage& output, cl_command_queue queue)
{
    if (input.buffer == output.buffer && !inPlace)
        NNreportError("WARNING!!! Same buffers " + fourCCText(operation));
    cl_kernel kernel = kernels[0].get();
    cl_uint index = 0;
    const cl_int first = NN_KERNEL_ARG(kernel, index++, input.buffer, "NNLayer");
    if (first != CL_SUCCESS)
        return false;

    cl_int combined = NN_KERNEL_ARG(kernel, index++, output.buffer, "NNLayer");
    if (weightsBuffer)
        combined |= NN_KERNEL_ARG(kernel, index++, weightsBuffer.get(), "NNLayer");
    if (operation == op_sepa)
        combined |= NN_KERNEL_ARG(kernel, index++, pointwiseBuffer.get(), "NNLayer");
    if (biasBuffer)
        combined |= NN_KERNEL_ARG(kernel, index++, biasBuffer.get(), "NNLayer");
    combined |= NN_KERNEL_ARG(kernel, index++, inputChannels, "NNLayer");
    combined |= NN_KERNEL_ARG(kernel, index++, outputChannels, "NNLayer");
    combined |= NN_KERNEL_ARG(kernel, index++, operation == op_IIRV ? output.height : output.width, "NNLayer");
    if (operation == op_Bila || operation == op_gmax || operation == op_gavg)
        combined |= NN_KERNEL_ARG(kernel, index++, output.height, "NNLayer");
    if (operation == op_spli)
        combined |= NN_KERNEL_ARG(kernel, index++, splitStartChannel, "NNLayer");
    for (float value : floatArguments)
        combined |= NN_KERNEL_ARG(kernel, index++, value, "NNLayer");
    if (combined != CL_SUCCESS)
        NNreportError("setKernelArg error " + std::to_string(combined));

    // The median kernel takes its global size as the image height: it must
    // run one work item per row, or rows past the image would be read and
    // written.
    const kernelDimensionsEnum dimensions = operation == op_ideM ? dimsPerRow : kernelDimensions;
    ++runCount;
    return executeKernel(output, queue, kernel, 0, dimensions, 0);
}

bool NNLayer::processImages2Inputs(NNImage& input1, NNImage& input2, NNImage& output, cl_command_queue queue)
{
    return processImagesOfInputs({input1.buffer, input2.buffer}, output, queue);
}

bool NNLayer::processImages3Inputs(NNImage& input1, NNImage& input2, NNImage& input3, NNImage& output,
                                   cl_command_queue queue)
{
    return processImagesOfInputs({input1.buffer, input2.buffer, input3.buffer}, output, queue);
}

bool NNLayer::processImagesOfInputs(std::initializer_list<cl_mem> inputBuffers, NNImage& output,
                                    cl_command_queue queue)
{
    // Each status goes to the error log; none stops the launch.
    cl_kernel kernel = kernels[0].get();
    cl_uint index = 0;
    for (cl_mem buffer : inputBuffers)
        NN_KERNEL_ARG(kernel, index++, buffer, "NNLayer");
    NN_KERNEL_ARG(kernel, index++, output.buffer, "NNLayer");
    NN_KERNEL_ARG(kernel, index++, inputChannels, "NNLayer");
    NN_KERNEL_ARG(kernel, index++, output.channels, "NNLayer");
    NN_KERNEL_ARG(kernel, index++, output.width, "NNLayer");
    for (float value : floatArguments)
        NN_KERNEL_ARG(kernel, index++, value, "NNLayer");
    ++runCount;
    return executeKernel(output, queue, kernel, 0, dimsPerPixel, 0);
}
