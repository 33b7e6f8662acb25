#pragma once
// A number written with a fixed count of decimals ("{v:.3f}"), the form the analysis texts show.
// The suite keeps the C library's number format in the C locale, so the point is always a point.

#include <cstdio>
#include <string>

namespace orva::common {

inline std::string fixed_text(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace orva::common
