#pragma once
// The 20-colour categorical palette category20 and its even sampling over a
// number of items, shared by the enrolment curve and the drug timelines.

#include <array>
#include <cstddef>

#include "core/charts/chart_model.h"

namespace orva::charts {

inline constexpr std::array<Color, 20> kCategory20 = {
    Color::hex("#1f77b4"), Color::hex("#aec7e8"), Color::hex("#ff7f0e"), Color::hex("#ffbb78"),
    Color::hex("#2ca02c"), Color::hex("#98df8a"), Color::hex("#d62728"), Color::hex("#ff9896"),
    Color::hex("#9467bd"), Color::hex("#c5b0d5"), Color::hex("#8c564b"), Color::hex("#c49c94"),
    Color::hex("#e377c2"), Color::hex("#f7b6d2"), Color::hex("#7f7f7f"), Color::hex("#c7c7c7"),
    Color::hex("#bcbd22"), Color::hex("#dbdb8d"), Color::hex("#17becf"), Color::hex("#9edae5"),
};

// Entry of the palette for item j (from 0) of n items spread evenly over it:
// min(floor(20 * j / (n - 1)), 19), and entry 0 when n is 1. Computed in
// whole numbers, so an item that falls exactly on an entry always gets it.
constexpr std::size_t category20_index(std::size_t j, std::size_t n) {
    if (n <= 1) return 0;
    const std::size_t k = (20 * j) / (n - 1);
    return k < 19 ? k : 19;
}

}  // namespace orva::charts
