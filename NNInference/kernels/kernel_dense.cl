// Dense layer: work item j computes output value j from the first
// inputChannels values of the input buffer, whatever the input's image shape.
// Weights are stored [input][output], so neighbouring work items read
// neighbouring weights.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, __global const float* weights,
                          __global const float* biases, int inputChannels, int outputChannels, int imageWidth)
{
    const int j = get_global_id(0);
    float sum = 0.0f;
    for (int i = 0; i < inputChannels; i++)
        sum = multiplyAdd(input[i], weights[j + i * outputChannels], sum);
    output[j] = ACTIVATION(sum + biases[j]);
}
