#pragma once
// A chart model as a plotly figure ({"data", "layout", "config"}), the form
// the interactive HTML pages embed.
//
// Mapping: line series are scatter traces (NaN points become gaps); segment
// series are one trace each (Line form: a scatter broken between segments;
// Bar form: a bar trace whose `base` is the lower end and whose size is the
// length, in milliseconds on a date axis); bar series are bar traces;
// reference lines are layout shapes (listed in the legend when named);
// texts and arrows are annotations. Values on date axes are written as
// "YYYY-MM-DD HH:MM:SS" texts. Plain-text charts have their texts escaped
// (&, <, >) and "\n" turned into <br>; markup charts are taken as they are.
// Pies are pie traces in their domain of the figure (slices never re-sorted),
// their titles annotations above the domain; an empty pie is its title alone.

#include <nlohmann/json.hpp>

#include "core/charts/chart_model.h"

namespace orva::exports {

// The figure of `chart`. Config is {"responsive": true}: the page needs no
// network (no remote fonts, no typesetting add-ons). Never throws for a
// well-formed model.
nlohmann::json plotly_figure(const charts::Chart& chart);

}  // namespace orva::exports
