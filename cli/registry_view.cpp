/*
 * Reads the registry commands' line into ordered actions, plays them on a FilterableTable and
 * prints the result. parse_ordered_arguments checks the view values as it reads, and
 * run_view_action relies on that: it indexes the values and converts the types without checking
 * again. A ViewLog carries the menu and the opened addresses from the actions to view_json. The
 * JSON goes out in two parts, the fields from view_json and the rows from view_rows_maker, which
 * needs the table alive until the document is printed.
 */
#include "cli/registry_view.h"

#include <cstdio>
#include <limits>

#include "cli/args.h"

namespace orva::cli {

using registries::FilterableTable;
using registries::FilterType;

namespace {

// A row or index: a whole number, optionally negative (then outside every list). Digits beyond
// the range of a position saturate, so they are outside too.
bool is_whole_number(const std::string& text) {
    // The start offset skips one leading minus, so "-" alone has no digits left and is refused, as
    // is an empty text; "-3" and "007" pass.
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

// Needs a text that passed is_whole_number, since text[0] and the digit subtraction are unchecked.
// A minus gives the largest std::size_t, even for "-0".
std::size_t position(const std::string& text) {
    if (text[0] == '-') return std::numeric_limits<std::size_t>::max();
    std::size_t v = 0;
    for (const char ch : text) {
        const auto d = static_cast<std::size_t>(ch - '0');
        // Tested before multiplying, because unsigned overflow would wrap to a small, plausible
        // position. With a 64-bit size, 18446744073709551615 still fits and 18446744073709551616
        // saturates.
        if (v > (std::numeric_limits<std::size_t>::max() - d) / 10)
            return std::numeric_limits<std::size_t>::max();
        v = v * 10 + d;
    }
    return v;
}

FilterType filter_type(const std::string& text) {
    // Dereferenced without a test: check_action has already refused a TYPE that names no filter
    // type.
    return *registries::filter_type_from_name(text);
}

// The displayed column named exactly `name` (the first such).
std::optional<std::size_t> displayed_column(const FilterableTable& view, const std::string& name) {
    if (!view.has_displayed()) return std::nullopt;
    return view.combined().find_column(name);
}

// Runs once the option's values are collected, so v[0] to v[2] exist for the names that use them.
// Load options pass through unchecked.
void check_action(const OrderedOption& a) {
    const auto& v = a.values;
    if (a.name == "--filter" || a.name == "--cell-filter") {
        if (!registries::filter_type_from_name(v[0]))
            throw UsageError(a.name + ": TYPE deve essere exact o text, non '" + v[0] + "'");
    }
    if (a.name == "--filter" && v[2].empty()) throw UsageError("--filter: VALUE non può essere vuoto");
    if ((a.name == "--cell-filter" && !is_whole_number(v[1])) ||
        (a.name == "--click" && !is_whole_number(v[0])))
        throw UsageError(a.name + ": ROW deve essere un numero intero");
    if ((a.name == "--remove-filter" || a.name == "--edit-filter") && !is_whole_number(v[0]))
        throw UsageError(a.name + ": INDEX deve essere un numero intero");
}

}  // namespace

const std::map<std::string, int>& view_action_arities() {
    static const std::map<std::string, int> arities = {
        {"--search", 1},      {"--origin", 1}, {"--filter", 3}, {"--cell-filter", 3}, {"--remove-filter", 1},
        {"--edit-filter", 2}, {"--sort", 1},   {"--reset", 0},  {"--click", 2},
    };
    return arities;
}

// Compares the whole word. A value spelled like an option can still be given inline:
// "--search=--sort" searches for "--sort".
static bool is_option_name(const std::string& text, const std::map<std::string, int>& loads,
                           const std::set<std::string>& flags) {
    return flags.count(text) || loads.count(text) || view_action_arities().count(text);
}

OrderedArguments parse_ordered_arguments(const Arguments& args, const CommandSpec& spec) {
    std::map<std::string, int> loads;
    for (const std::string& name : spec.value_options()) loads[name] = 1;
    const std::vector<std::string> switches = spec.switches();
    const std::set<std::string> flags(switches.begin(), switches.end());
    OrderedArguments out;
    // Kept apart from out.file, because an empty FILE still counts as given.
    bool have_file = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only a leading "--" with something after it marks an option, so "-", "--" and "-x" are
        // taken as FILE.
        if (a.size() <= 2 || a.compare(0, 2, "--") != 0) {
            if (have_file) throw UsageError("argomento di troppo: " + a);
            out.file = a;
            have_file = true;
            continue;
        }
        const auto [name, inline_value] = option_word(a);
        if (flags.count(name)) {
            if (inline_value) throw UsageError(name + " non prende valori");
            out.flags.insert(name);
            continue;
        }
        // -1 marks an unknown name, since 0 is a real count (--reset). The view actions are looked
        // up last, so their count wins over a load of the same name.
        int arity = -1;
        if (const auto it = loads.find(name); it != loads.end()) arity = it->second;
        if (const auto it = view_action_arities().find(name); it != view_action_arities().end())
            arity = it->second;
        if (arity < 0) throw UsageError("opzione sconosciuta: " + a);
        OrderedOption option{name, {}};
        if (inline_value) {
            // The inline form carries one value, so "--reset=x" (count 0) and "--filter=x" (count
            // 3) are refused here.
            if (arity != 1) throw UsageError(name + " vuole " + std::to_string(arity) + " valori separati");
            option.values.push_back(*inline_value);
        } else {
            for (int k = 0; k < arity; ++k) {
                // An option's name where a value should be means the value was left out.
                if (i + 1 >= args.size() || is_option_name(args[i + 1], loads, flags))
                    throw UsageError("manca un valore di " + name);
                option.values.push_back(args[++i]);
            }
        }
        // Checked while parsing: a bad value late in the line throws before the caller gets any
        // action to run.
        check_action(option);
        out.actions.push_back(std::move(option));
    }
    if (!have_file) throw UsageError("argomento mancante: FILE");
    return out;
}

// A name that matches no branch, such as a load option, does nothing here.
void run_view_action(FilterableTable& view, const OrderedOption& action, ViewLog& log) {
    const auto& v = action.values;
    if (action.name == "--search") {
        // The entry's text changes and the search timer fires.
        view.set_search_text(v[0]);
        view.apply_all_filters();
    } else if (action.name == "--origin") {
        view.set_origin(v[0]);
        view.apply_all_filters();
    } else if (action.name == "--filter") {
        // The command line gives TYPE, COLUMN, VALUE while the filter takes type, value, column,
        // hence v[2] before v[1].
        view.add_filter({filter_type(v[0]), v[2], v[1]});
    } else if (action.name == "--cell-filter") {
        // Cleared first, so a column or cell without a menu leaves an empty one in the log and not
        // that of an earlier action.
        log.menu.clear();
        const auto col = displayed_column(view, v[2]);
        if (!col) return;
        const auto menu = view.cell_menu(position(v[1]), *col);
        if (!menu) return;
        log.menu = {menu->exact_entry, menu->text_entry};
        // The menu brings both filters ready made; TYPE only picks one, so the filter's value
        // comes from the menu and not from the command line.
        view.add_filter(filter_type(v[0]) == FilterType::Exact ? menu->exact : menu->text);
    } else if (action.name == "--remove-filter") {
        view.remove_filter(position(v[0]));
    } else if (action.name == "--edit-filter") {
        view.edit_filter(position(v[0]), v[1]);
    } else if (action.name == "--sort") {
        view.on_header_click(v[0]);
    } else if (action.name == "--reset") {
        view.clear_filters();
    } else if (action.name == "--click") {
        const auto col = displayed_column(view, v[1]);
        if (!col) return;
        // Addresses add up over the run, in click order; a cell without a link adds none.
        if (const auto address = view.link_target(position(v[0]), *col)) log.opened.push_back(*address);
    }
}

nlohmann::json view_json(const FilterableTable& view, const std::string& status, const ViewLog& log) {
    nlohmann::json columns = nlohmann::json::array(), headers = nlohmann::json::array(),
                   widths = nlohmann::json::array(), links = nlohmann::json::array();
    // With nothing displayed the four arrays stay empty, not null.
    if (view.has_displayed()) {
        for (std::size_t c = 0; c < view.column_count(); ++c) {
            columns.push_back(view.combined().name(c));
            headers.push_back(view.header_text(c));
            widths.push_back(view.column_width(c));
            // Link columns are listed by name, so this array can be shorter than the other three,
            // which run parallel with one entry per column.
            if (view.is_link_column(c)) links.push_back(view.combined().name(c));
        }
    }
    nlohmann::json filters = nlohmann::json::array();
    for (const auto& f : view.filters())
        filters.push_back(
            {{"type", registries::filter_type_name(f.type)}, {"value", f.value}, {"column", f.column}});
    return {
        {"status", status},
        {"columns", std::move(columns)},
        {"headers", std::move(headers)},
        {"widths", std::move(widths)},
        {"sort_column", view.sort_column() ? nlohmann::json(*view.sort_column()) : nlohmann::json()},
        {"sort_ascending", view.sort_ascending()},
        {"search", view.search_text()},
        {"origin", view.origin()},
        {"rows", nullptr},
        {"combined_rows",
         view.has_combined() ? nlohmann::json(view.combined().row_count()) : nlohmann::json()},
        {"filters", std::move(filters)},
        {"chips", view.chips()},
        {"chip_placeholder",
         view.chip_placeholder() ? nlohmann::json(*view.chip_placeholder()) : nlohmann::json()},
        {"link_columns", std::move(links)},
        {"menu", log.menu},
        {"opened", log.opened},
    };
}

// The lambda holds a reference: `view` must outlive it, and the rows are those displayed at
// printing time, not when the maker was created.
JsonArrayMaker view_rows_maker(const FilterableTable& view) {
    return [&view](JsonArrayWriter& w) {
        if (!view.has_displayed()) return;
        for (std::size_t r = 0; r < view.displayed_count(); ++r) {
            nlohmann::json row = nlohmann::json::array();
            for (std::size_t c = 0; c < view.column_count(); ++c) row.push_back(std::string(view.cell(r, c)));
            w.push(row);
        }
    };
}

void print_view_text(const FilterableTable& view, const std::string& label, const std::string& status) {
    if (!label.empty()) std::printf("%s\n", label.c_str());
    std::printf("%s\n", status.c_str());
    // Without a displayed table the output ends after the status, with no header line.
    if (!view.has_displayed()) return;
    for (std::size_t c = 0; c < view.column_count(); ++c)
        std::printf("%s%s", c ? "\t" : "", view.header_text(c).c_str());
    std::printf("\n");
    for (std::size_t r = 0; r < view.displayed_count(); ++r) {
        for (std::size_t c = 0; c < view.column_count(); ++c) {
            // The copy gives printf the null-terminated text that "%s" needs.
            const std::string text(view.cell(r, c));
            std::printf("%s%s", c ? "\t" : "", text.c_str());
        }
        std::printf("\n");
    }
}

}  // namespace orva::cli
