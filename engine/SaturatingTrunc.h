// Float-to-int conversions of the image view and the brush. Positions come
// from divisions by the fit scale and the zoom, which can be huge or not a
// number when the view is tiny; a plain cast of such a value is undefined.
#pragma once

#include <climits>
#include <cmath>

// trunc(value) as an int: NaN gives 0, values beyond the int range give
// INT_MIN or INT_MAX.
inline int saturatingTrunc(float value)
{
    if (std::isnan(value))
        return 0;
    if (value <= float(INT_MIN))
        return INT_MIN;
    // float(INT_MAX) rounds up to 2^31, itself out of range.
    if (value >= float(INT_MAX))
        return INT_MAX;
    return int(value);
}
