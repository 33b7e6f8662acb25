#pragma once
// Lists of texts in messages ("P1, P2, P3").

#include <string>
#include <string_view>
#include <vector>

namespace orva::common {

// The items with `sep` between each two; "" for none.
inline std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

}  // namespace orva::common
