#pragma once
// The texts of the join's mismatch report window ("⚠️ Analisi Corrispondenze
// Join") and of the "Join Applicato" box, from the key report.

#include <string>
#include <vector>

#include "core/preparation/join_checks.h"
#include "core/preparation/join_keys.h"
#include "core/shell/dashboard_state.h"

namespace orva::preparation {

struct MismatchBlock {
    std::string caption;  // "Match T1 in T2", "Solo T1", "Solo T2"
    std::size_t value = 0;
    shell::ColourRole colour = shell::ColourRole::Primary;
};

struct MismatchSection {
    std::string title;               // "Presenti solo in TABELLA 1"
    std::string caption;             // "Codici in '{key}' non trovati in Tabella 2"
    std::vector<std::string> lines;  // "• {key}" per key, or the all-matched line
    std::string total;               // "Totale: {n}"
    shell::ColourRole colour = shell::ColourRole::Danger;
};

struct MismatchReport {
    std::string title = "⚠️ Analisi Corrispondenze Join";
    std::string heading = "📊 RIEPILOGO CORRISPONDENZE JOIN";
    std::string t1, t2;  // "T1: {total_t1} univoci / {total_rows_t1} righe"
    std::vector<MismatchBlock> blocks;
    std::string alert = "⚠️ RILEVATE DISCREPANZE NELLE CHIAVI DI COLLEGAMENTO";
    std::vector<MismatchSection> sections;  // Table 1's, then Table 2's
    std::string button = "Ho capito, procedi";
};

inline constexpr const char* kAllKeysMatched = "Tutti i codici hanno una corrispondenza!";

// The report of a join on the Table 1 column `key1` and the Table 2 column `key2`.
MismatchReport mismatch_report(const KeyReport& report, const std::string& key1, const std::string& key2);

// Whether the report window opens (either list of unmatched keys is not empty).
bool mismatch_report_needed(const KeyReport& report);

// The box "Join Applicato" of a join where every key has a partner.
common::UserMessage join_applied_message(const JoinStatistics& s);

}  // namespace orva::preparation
