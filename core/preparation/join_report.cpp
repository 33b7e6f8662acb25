/*
 * Turns the figures and key lists of a key report into the Italian texts of the mismatch window
 * and of the box shown when every key has a partner. The caller asks mismatch_report_needed first,
 * then builds either the full report or the short message. Nothing is counted or sorted here:
 * figures come from the report's statistics and lines from its key lists, in the order given.
 */
#include "core/preparation/join_report.h"

namespace orva::preparation {

namespace {

std::string n(std::size_t v) {
    return std::to_string(v);
}

// The total is taken from `keys`, not from `lines`, so an empty list reads "Totale: 0" although it
// still shows one line, the all-matched text.
MismatchSection section(const std::string& title, const std::string& caption,
                        const std::vector<std::string>& keys, shell::ColourRole colour) {
    MismatchSection s{title, caption, {}, "Totale: " + n(keys.size()), colour};
    for (const auto& k : keys) s.lines.push_back("• " + k);
    if (keys.empty()) s.lines.push_back(kAllKeysMatched);
    return s;
}

shell::ColourRole count_colour(std::size_t v) {
    return v > 0 ? shell::ColourRole::Danger : shell::ColourRole::Primary;
}

}  // namespace

MismatchReport mismatch_report(const KeyReport& report, const std::string& key1, const std::string& key2) {
    const JoinStatistics& s = report.statistics;
    MismatchReport r;
    r.t1 = "T1: " + n(s.total_t1) + " univoci / " + n(s.total_rows_t1) + " righe";
    r.t2 = "T2: " + n(s.total_t2) + " univoci / " + n(s.total_rows_t2) + " righe";
    // The match count keeps its Success colour even at 0; the other two turn to Danger from 1
    // upwards.
    r.blocks = {{"Match T1 in T2", s.matches, shell::ColourRole::Success},
                {"Solo T1", s.only_t1, count_colour(s.only_t1)},
                {"Solo T2", s.only_t2, count_colour(s.only_t2)}};
    r.sections = {section("Presenti solo in TABELLA 1", "Codici in '" + key1 + "' non trovati in Tabella 2",
                          report.only_t1, shell::ColourRole::Danger),
                  section("Presenti solo in TABELLA 2", "Codici in '" + key2 + "' non trovati in Tabella 1",
                          report.only_t2, shell::ColourRole::Warning)};
    return r;
}

bool mismatch_report_needed(const KeyReport& report) {
    return !report.only_t1.empty() || !report.only_t2.empty();
}

// "100%" is fixed text, so call this only when mismatch_report_needed is false.
common::UserMessage join_applied_message(const JoinStatistics& s) {
    return {common::MessageKind::Info, "Join Applicato",
            "Le tabelle sono state collegate perfettamente!\n\n• Tabella 1: " + n(s.total_t1) +
                " chiavi univoche su " + n(s.total_rows_t1) + " righe\n• Tabella 2: " + n(s.total_t2) +
                " chiavi univoche su " + n(s.total_rows_t2) +
                " righe\n• Corrispondenze trovate: " + n(s.matches) + " (100%)"};
}

}  // namespace orva::preparation
