// Prelude of every network program: the activation functions that the layer
// texts name, and the helpers they share. It is the one text of the program
// that is not specialised, so it holds nothing that depends on a layer.

#define TRUE 1

float activationLinear(float x)
{
    return x;
}

float activationRelu(float x)
{
    return x >= 0.0f ? x : 0.0f;
}

float activationElu(float x)
{
    return x >= 0.0f ? x : exp(x) - 1.0f;
}

float activationLeakyRelu1(float x)
{
    return x >= 0.0f ? x : x * 0.1f;
}

float activationLeakyRelu3(float x)
{
    return x >= 0.0f ? x : x * 0.3f;
}

float activationSigmoid(float x)
{
    return 1.0f / (1.0f + exp(-x));
}

// a * b + c. The compiler does not fuse mad() on every device; fma() is one
// instruction where the hardware has it and slow emulation where it has not.
#if defined(FP_FAST_FMAF) || defined(__FMA__)
#define multiplyAdd(a, b, c) fma(a, b, c)
#else
#define multiplyAdd(a, b, c) mad(a, b, c)
#endif

// Vector loads from any float address. Some compilers split vload16 and
// vload8 into halves joined by shuffles; dereferencing a vector type whose
// alignment is lowered to a float's is one unaligned load, or a memory operand
// of the instruction that uses it.
#ifdef __clang__
typedef float16 looseFloat16 __attribute__((aligned(4)));
typedef float8 looseFloat8 __attribute__((aligned(4)));
typedef float4 looseFloat4 __attribute__((aligned(4)));
#define globalLoad16(i, p) (*(const __global looseFloat16*)((p) + 16 * (i)))
#define globalLoad8(i, p) (*(const __global looseFloat8*)((p) + 8 * (i)))
#define globalLoad4(i, p) (*(const __global looseFloat4*)((p) + 4 * (i)))
#define localLoad16(i, p) (*(const __local looseFloat16*)((p) + 16 * (i)))
#define localLoad4(i, p) (*(const __local looseFloat4*)((p) + 4 * (i)))
#else
#define globalLoad16(i, p) vload16(i, p)
#define globalLoad8(i, p) vload8(i, p)
#define globalLoad4(i, p) vload4(i, p)
#define localLoad16(i, p) vload16(i, p)
#define localLoad4(i, p) vload4(i, p)
#endif

// Horizontal sums of the convolutions. A work item accumulates one vector of
// partial sums per output channel (lanes over input channels) and reduces
// sixteen of them at once: each step halves the lanes per channel and
// doubles the channels per vector, so sixteen channels cost fifteen
// additions instead of sixty. Step n takes two vectors that each hold
// 2^(n-1) channels side by side and returns one that holds twice as many.
float16 sumLanesStep1(float16 a, float16 b)
{
    return (float16)(a.lo, b.lo) + (float16)(a.hi, b.hi);
}

float16 sumLanesStep2(float16 a, float16 b)
{
    return (float16)(a.s0123, a.s89ab, b.s0123, b.s89ab) + (float16)(a.s4567, a.scdef, b.s4567, b.scdef);
}

float16 sumLanesStep3(float16 a, float16 b)
{
    return (float16)(a.s014589cd, b.s014589cd) + (float16)(a.s2367abef, b.s2367abef);
}

float16 sumLanesStep4(float16 a, float16 b)
{
    return (float16)(a.even, b.even) + (float16)(a.odd, b.odd);
}

float horizontalSum16(float16 v)
{
    const float8 s8 = v.lo + v.hi;
    const float4 s4 = s8.lo + s8.hi;
    const float2 s2 = s4.lo + s4.hi;
    return s2.x + s2.y;
}

float horizontalSum8(float8 v)
{
    const float4 s4 = v.lo + v.hi;
    const float2 s2 = s4.lo + s4.hi;
    return s2.x + s2.y;
}

float horizontalSum4(float4 v)
{
    const float2 s2 = v.lo + v.hi;
    return s2.x + s2.y;
}

// The sixteen channel sums of sixteen accumulators, one per width of the
// accumulators, in channel order.
float16 sumChannels16(const float16* acc)
{
    const float16 a0 = sumLanesStep1(acc[0], acc[1]), a1 = sumLanesStep1(acc[2], acc[3]);
    const float16 a2 = sumLanesStep1(acc[4], acc[5]), a3 = sumLanesStep1(acc[6], acc[7]);
    const float16 a4 = sumLanesStep1(acc[8], acc[9]), a5 = sumLanesStep1(acc[10], acc[11]);
    const float16 a6 = sumLanesStep1(acc[12], acc[13]), a7 = sumLanesStep1(acc[14], acc[15]);
    const float16 b0 = sumLanesStep2(a0, a1), b1 = sumLanesStep2(a2, a3);
    const float16 b2 = sumLanesStep2(a4, a5), b3 = sumLanesStep2(a6, a7);
    return sumLanesStep4(sumLanesStep3(b0, b1), sumLanesStep3(b2, b3));
}

float16 sumChannels8(const float8* acc)
{
    const float16 b0 = sumLanesStep2((float16)(acc[0], acc[1]), (float16)(acc[2], acc[3]));
    const float16 b1 = sumLanesStep2((float16)(acc[4], acc[5]), (float16)(acc[6], acc[7]));
    const float16 b2 = sumLanesStep2((float16)(acc[8], acc[9]), (float16)(acc[10], acc[11]));
    const float16 b3 = sumLanesStep2((float16)(acc[12], acc[13]), (float16)(acc[14], acc[15]));
    return sumLanesStep4(sumLanesStep3(b0, b1), sumLanesStep3(b2, b3));
}

float16 sumChannels4(const float4* acc)
{
    const float16 c0 = sumLanesStep3((float16)(acc[0], acc[1], acc[2], acc[3]), (float16)(acc[4], acc[5], acc[6], acc[7]));
    const float16 c1 = sumLanesStep3((float16)(acc[8], acc[9], acc[10], acc[11]), (float16)(acc[12], acc[13], acc[14], acc[15]));
    return sumLanesStep4(c0, c1);
}

float16 sumChannels1(const float* acc)
{
    return vload16(0, acc);
}

// Median filters: the (size / 2)-th smallest level, counted from 1, of the
// histogram entries in the levels lo ... hi (lo itself when size / 2 is 0),
// or -1 when the range is empty. `blocks` holds the sum of every sixteen
// levels; whole blocks inside the range are counted and passed by their sums.
int medianOfRange(const int* histogram, const int* blocks, int lo, int hi)
{
    int size = 0;
    for (int l = lo; l <= hi;) {
        if ((l & 15) == 0 && l + 15 <= hi) {
            size += blocks[l >> 4];
            l += 16;
        } else {
            size += histogram[l];
            l++;
        }
    }
    const int mark = size / 2;
    int count = 0;
    for (int l = lo; l <= hi;) {
        if ((l & 15) == 0 && l + 15 <= hi && count + blocks[l >> 4] < mark) {
            count += blocks[l >> 4];
            l += 16;
            continue;
        }
        count += histogram[l];
        if (count >= mark)
            return l;
        l++;
    }
    return -1;
}

// Edge-limited recursive blur: one step from `state` towards the value v,
// where k is the weight of v itself and keep = 1 - k. The result never moves
// more than `threshold` from v, which keeps edges.
float edgeLimitedStep(float v, float state, float k, float keep, float threshold)
{
    float b = v * k + state * keep;
    if (b > v + threshold)
        b = v + threshold;
    if (b < v - threshold)
        b = v - threshold;
    return b;
}
