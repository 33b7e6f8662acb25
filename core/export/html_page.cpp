#include "core/export/html_page.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/export/atomic_file.h"
#include "core/export/plotly_figure.h"
#include "core/platform/paths.h"

namespace orva::exports {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBundleName = "plotly.min.js";
constexpr const char* kBundleInPackage = "node_modules/plotly.js-dist-min/plotly.min.js";
constexpr const char* kLocaleName = "plotly-locale-it.js";
constexpr const char* kLocaleInPackage = "node_modules/plotly.js-locales/it.js";

// The first of the usual places holding the file: beside the program (`beside`), in its share
// folder, in an npm tree beside it or above it (`in_package`), in the source tree.
std::string find_browser_file(const char* beside, const char* in_package) {
    std::vector<fs::path> candidates;
    const fs::path dir = platform::program_directory();
    if (!dir.empty()) {
        candidates.push_back(dir / beside);
        candidates.push_back(dir / ".." / "share" / "orva" / beside);
        candidates.push_back(dir / in_package);
        candidates.push_back(dir / ".." / in_package);
    }
#ifdef ORVA_SOURCE_DIR
    candidates.push_back(fs::path(ORVA_SOURCE_DIR) / in_package);
#endif
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c, ec)) return platform::path_to_utf8(fs::weakly_canonical(c, ec));
    }
    return {};
}

std::string find_bundle() {
    return find_browser_file(kBundleName, kBundleInPackage);
}

// An empty path after the search means that no bundle was found; the search is not repeated.
struct BundleState {
    std::once_flag once;
    std::string path;
    bool overridden = false;
};

BundleState& bundle_state() {
    static BundleState s;
    return s;
}

std::string read_file(const std::string& path) {
    std::ifstream in(platform::path_from_utf8(path), std::ios::binary);
    if (!in) throw HtmlPageError("impossibile leggere il componente dei grafici interattivi: " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    // The cast matters where char is signed: tolower is undefined for the negative values that
    // bytes from 0x80 up would become.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The bundle inside a <script> element: a "</script" or "<!--" in it (there
// is none in the pinned version) would end or disturb the element, so each
// is written with a backslash that JavaScript strings and regular
// expressions ignore.
std::string script_safe(std::string_view js) {
    std::string out;
    out.reserve(js.size());
    for (std::size_t i = 0; i < js.size(); ++i) {
        if (js[i] == '<' && i + 1 < js.size()) {
            // The slash and the six letters end at i + 7, hence the bound of i + 8. "</SCRIPT"
            // becomes "<\/SCRIPT": the extra ++i passes the slash, and the letters are then copied
            // in their own case.
            if (js[i + 1] == '/' && i + 8 <= js.size() && lower_ascii(js.substr(i + 2, 6)) == "script") {
                out += "<\\/";
                ++i;
                continue;
            }
            if (js.substr(i, 4) == "<!--") {
                out += "<\\!";
                ++i;
                continue;
            }
        }
        out += js[i];
    }
    return out;
}

// Draws every embedded figure. Plotly measures each tick label it draws, and
// the cost grows with the square of their number: a thousand patient codes
// take tens of seconds, five thousand many minutes. So an axis with more
// than kMaxLabels explicit numeric ticks shows an even subset of them (every
// k-th, so the labels keep their place while panning) and, after every zoom
// or pan, the ticks inside the visible range, each of them once they number
// kMaxLabels or fewer. The figure itself keeps all its ticks.
constexpr const char* kDrawScript = R"JS((function () {
  var kMaxLabels = 250;
  function thin(full, lo, hi) {
    var inside = [];
    for (var i = 0; i < full.vals.length; i++)
      if (full.vals[i] >= lo && full.vals[i] <= hi) inside.push(i);
    var step = Math.max(1, Math.ceil(inside.length / kMaxLabels));
    var vals = [], text = [];
    for (var k = 0; k < inside.length; k++) {
      if (inside[k] % step !== 0) continue;
      vals.push(full.vals[inside[k]]);
      text.push(full.text[inside[k]]);
    }
    return {vals: vals, text: text};
  }
  function denseAxes(layout) {
    var dense = {};
    Object.keys(layout).forEach(function (name) {
      var ax = layout[name];
      if (!/^[xy]axis\d*$/.test(name) || !ax || ax.tickmode !== 'array' || !Array.isArray(ax.tickvals)) return;
      if (ax.tickvals.length <= kMaxLabels || ax.tickvals.some(function (v) { return typeof v !== 'number'; })) return;
      var full = {vals: ax.tickvals, text: ax.ticktext || ax.tickvals.map(String)};
      var first = thin(full, -Infinity, Infinity);
      ax.tickvals = first.vals;
      ax.ticktext = first.text;
      dense[name] = full;
    });
    return dense;
  }
  function follow(gd, dense) {
    var busy = false;
    gd.on('plotly_relayout', function () {
      if (busy) return;
      var update = {};
      Object.keys(dense).forEach(function (name) {
        var r = gd._fullLayout[name].range;
        var t = thin(dense[name], Math.min(r[0], r[1]), Math.max(r[0], r[1]));
        update[name + '.tickvals'] = t.vals;
        update[name + '.ticktext'] = t.text;
      });
      busy = true;
      Plotly.relayout(gd, update).then(function () { busy = false; }, function () { busy = false; });
    });
  }
  var blocks = document.querySelectorAll('script[type="application/json"][id$="-figure"]');
  for (var i = 0; i < blocks.length; i++) {
    var fig = JSON.parse(blocks[i].textContent);
    var id = blocks[i].id.slice(0, -'-figure'.length);
    var layout = fig.layout || {};
    var dense = denseAxes(layout);
    var drawn = Plotly.newPlot(id, fig.data || [], layout, fig.config || {responsive: true});
    if (Object.keys(dense).length) {
      (function (gd, dense) { drawn.then(function () { follow(gd, dense); }); })(document.getElementById(id), dense);
    }
  }
})();
)JS";

// The Italian locale module is CommonJS ("module.exports = {...}"): it is evaluated with a module
// object of its own and registered, and every figure of the page uses it. Month and day names
// and the date order become Italian; numbers keep the point before decimals, as every number the
// suite writes does (12.4 mesi), so the ticks agree with the hover texts.
constexpr const char* kLocaleOpening =
    "(function () {\n  var module = {exports: {}}, exports = module.exports;\n";
constexpr const char* kLocaleClosing = R"JS(
  var locale = module.exports;
  if (!locale || !locale.name || typeof Plotly === 'undefined') return;
  if (locale.format) {
    locale.format.decimal = '.';
    locale.format.thousands = ',';
  }
  Plotly.register(locale);
  Plotly.setPlotConfig({locale: locale.name});
})();
)JS";

}  // namespace

const std::string& plotly_locale_path() {
    static const std::string path = find_browser_file(kLocaleName, kLocaleInPackage);
    return path;
}

// The reference points into the shared state, so a later set_plotly_bundle_path changes the text
// behind it.
const std::string& plotly_bundle_path() {
    BundleState& s = bundle_state();
    std::call_once(s.once, [&] {
        if (!s.overridden) s.path = find_bundle();
    });
    return s.path;
}

void set_plotly_bundle_path(std::string path) {
    BundleState& s = bundle_state();
    std::call_once(s.once, [] {});
    s.overridden = true;
    std::error_code ec;
    s.path = !path.empty() && fs::is_regular_file(platform::path_from_utf8(path), ec) ? std::move(path)
                                                                                      : std::string();
}

bool html_charts_available() {
    return !plotly_bundle_path().empty();
}

std::string html_charts_missing_message() {
    return "Componente per i grafici HTML interattivi non disponibile: la libreria plotly.js (" +
           std::string(kBundleName) + ") non è installata.";
}

std::string json_for_script(const nlohmann::json& value) {
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw and
    // lose the whole page over one bad label.
    const std::string raw = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        switch (c) {
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            case '/':
                out += "\\/";
                break;
            case '\xE2':
                // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older script parsers.
                if (i + 2 < raw.size() && raw[i + 1] == '\x80' &&
                    (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
                    out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                    // Skips the second and third byte; the loop's own step passes the first.
                    i += 2;
                    break;
                }
                // Other characters that start with E2, such as the euro sign (E2 82 AC), go
                // through byte by byte.
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string chart_page_html(std::string_view title, const std::vector<nlohmann::json>& figures,
                            std::string_view bundle_js, int default_height, std::string_view locale_js) {
    std::string page;
    page.reserve(bundle_js.size() + 4096);
    page += "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + charts::markup_escape(title, charts::EscapeQuotes::Yes) + "</title>\n";
    page += "<style>body{margin:0;padding:8px;background:#fff}.orva-chart{width:100%}</style>\n";
    page += "<script>\n";
    page += script_safe(bundle_js);
    page += "\n</script>\n";
    if (!locale_js.empty()) {
        page += "<script>\n";
        page += kLocaleOpening;
        page += script_safe(locale_js);
        page += kLocaleClosing;
        page += "</script>\n";
    }
    page += "</head>\n<body>\n";
    for (std::size_t i = 0; i < figures.size(); ++i) {
        int height = default_height;
        const auto& layout = figures[i].contains("layout") ? figures[i]["layout"] : nlohmann::json::object();
        if (layout.contains("height") && layout["height"].is_number()) height = layout["height"].get<int>();
        const std::string id = "orva-chart-" + std::to_string(i);
        page += "<div id=\"" + id + "\" class=\"orva-chart\" style=\"height:" + std::to_string(height) +
                "px\"></div>\n";
        page += "<script type=\"application/json\" id=\"" + id + "-figure\">" + json_for_script(figures[i]) +
                "</script>\n";
    }
    page += "<script>\n";
    page += kDrawScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

void write_figures_page(const std::string& path, std::string_view title,
                        const std::vector<nlohmann::json>& figures) {
    if (!html_charts_available()) throw HtmlPageError(html_charts_missing_message());
    const std::string bundle = read_file(plotly_bundle_path());
    // Without the locale file the page still draws, with the library's English names.
    const std::string locale = plotly_locale_path().empty() ? std::string() : read_file(plotly_locale_path());
    write_file_atomically(path, chart_page_html(title, figures, bundle, 600, locale));
}

void write_chart_page(const std::string& path, const charts::Chart& chart) {
    write_figures_page(path, chart.title, {plotly_figure(chart)});
}

}  // namespace orva::exports
