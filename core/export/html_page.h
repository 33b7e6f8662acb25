#pragma once
// Stand-alone interactive HTML pages: one page, one or more plotly figures,
// with the plotly.js bundle inlined so the page opens without any network.
//
// The bundle is the npm package plotly.js-dist-min pinned by the repository's
// package-lock.json. It is looked up once, at the first call, in this order:
//   <executable dir>/plotly.min.js
//   <executable dir>/../share/orva/plotly.min.js
//   <executable dir>/node_modules/plotly.js-dist-min/plotly.min.js
//   <executable dir>/../node_modules/plotly.js-dist-min/plotly.min.js
//   <source tree>/node_modules/plotly.js-dist-min/plotly.min.js (build trees)
// Without it no page can be written: `html_charts_available()` is false and
// the tools refuse their HTML exports with `html_charts_missing_message()`.
//
// Every page also carries the library's Italian locale (npm package
// plotly.js-locales, its it.js; beside the program as plotly-locale-it.js, or
// in the same places as above), so date axes and hover dates name the months
// in Italian. Without that file the pages are written with English names.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/charts/chart_model.h"

namespace orva::exports {

// A page that could not be written. what() is Italian.
class HtmlPageError : public std::runtime_error {
public:
    explicit HtmlPageError(const std::string& message) : std::runtime_error(message) {}
};

// Path of the chart bundle, or empty when none was found.
const std::string& plotly_bundle_path();

// Path of the Italian locale file, or empty when none was found.
const std::string& plotly_locale_path();

// Whether interactive pages can be written (the bundle was found).
bool html_charts_available();

// The one-line error the export buttons show when the bundle is missing;
// names the component.
std::string html_charts_missing_message();

// Uses `path` as the bundle from now on (an empty or missing path makes the
// pages unavailable). For packagers and tests; the suite itself never calls it.
void set_plotly_bundle_path(std::string path);

// The embedded form of a figure: JSON text safe inside a <script> element
// ("<", ">", "&", "/" and U+2028/U+2029 written as escapes, so no
// "</script>" or "<!--" can appear in it). Invalid UTF-8 becomes U+FFFD.
std::string json_for_script(const nlohmann::json& value);

// The whole page: title (escaped), the bundle, one <div> per figure of the
// given height in pixels (the figure's layout height when it has one, else
// `default_height`), and the script that draws them. An axis with more than
// 250 explicit numeric ticks (patients side by side) shows an even subset of
// its labels, and all labels of the visible range once a zoom leaves 250 or
// fewer: plotly's cost per label grows with their number, and thousands of
// labels would keep the page from opening for minutes. A non-empty `locale_js`
// (the locale module's text) is registered and made every figure's locale,
// with numbers kept in the suite's form (point before decimals).
std::string chart_page_html(std::string_view title, const std::vector<nlohmann::json>& figures,
                            std::string_view bundle_js, int default_height = 600,
                            std::string_view locale_js = {});

// Writes the page of one chart to `path` (temporary file beside it, then
// renamed). The page's title is the chart's title. Throws HtmlPageError when
// the bundle is missing or unreadable and WriteError (export/write_error.h)
// when the file cannot be written; an existing file at `path` is then left
// as it was.
void write_chart_page(const std::string& path, const charts::Chart& chart);

// Same, with figures already converted (pages with several charts).
void write_figures_page(const std::string& path, std::string_view title,
                        const std::vector<nlohmann::json>& figures);

}  // namespace orva::exports
