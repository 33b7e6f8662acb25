/*
 * Runs an SmPC PDF through a text phase and a table phase and gathers the findings in one result.
 * The two public entry points differ in how the document is opened and hand that step, as a
 * callable, to one shared routine. There each page's text goes to a locator, which tells when
 * reading can stop, while page contents that may be needed for tables are kept aside. The page
 * range must be final before the tables are looked for, since it decides which kept pages are
 * searched.
 */
#include "core/smpc/smpc_analysis.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <new>

#include "core/common/file_name.h"
#include "core/smpc/page_text.h"
#include "core/smpc/ruled_tables.h"
#include "core/smpc/smpc_error.h"
#include "core/smpc/smpc_regex.h"

namespace orva::smpc {
namespace {

SmpcAnalysis run_analysis(const std::string& path, const std::function<PdfDocument()>& open,
                          common::ProgressState* progress,
                          const std::function<void(const SmpcStatus&)>& on_status,
                          const std::function<void(const SmpcAnalysis&)>& on_text_phase,
                          const PdfLimits& limits) {
    SmpcAnalysis a;
    a.file = path;
    // The status is recorded before the callback sees it. The reference passed on points into the
    // vector, so it holds only until the next status is added.
    const auto set_status = [&](std::string text, StatusColor color) {
        a.status_history.push_back(SmpcStatus{std::move(text), color});
        if (on_status) on_status(a.status_history.back());
    };
    set_status(analysis_status_text(path), StatusColor::Yellow);
    const auto started = std::chrono::steady_clock::now();
    try {
        PdfDocument doc = open();
        const int pages = doc.page_count();
        a.page_count = pages;
        // One unit for each page and one for the table phase: 30 pages add 31.
        add_progress_total(progress, static_cast<std::uint64_t>(pages) + 1);

        // Page 1 and the pages from the current start page on are kept for the table phase: the
        // tables are looked for on those pages only.
        SectionLocator locator;
        std::vector<std::string> texts;
        std::map<int, PdfPageContent> kept;
        std::size_t total_chars = 0;
        for (int p = 1; p <= pages; ++p) {
            PdfPageContent content = doc.read_page(p - 1, progress);
            // Counted before the page's text is built, so a page that goes over the limit costs no
            // further work.
            total_chars += content.chars.size();
            if (total_chars > limits.max_total_chars)
                throw SmpcError("Il documento contiene più di " + std::to_string(limits.max_total_chars) +
                                " caratteri: è oltre il limite del lettore.");
            texts.push_back(page_text(content.chars));
            const bool more = locator.add_page(p, texts.back());
            kept.emplace(p, std::move(content));
            // With a current start page of 5, pages 2 to 4 are dropped and page 1 stays. erase
            // already returns the next element, so the loop header does not advance.
            for (auto it = kept.begin(); it != kept.end();)
                it = (it->first > 1 && it->first < locator.start_page()) ? kept.erase(it) : std::next(it);
            report_progress(progress, 1);
            if (!more) break;
            // Looked at only after the break above, so a document that needs no more pages is not
            // refused for time.
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
            if (spent.count() > limits.seconds_total) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%g", limits.seconds_total);
                throw SmpcError(
                    std::string("L'analisi del documento richiede più di ") + seconds +
                    " secondi: il documento sembra danneggiato o costruito per bloccare il lettore.");
            }
        }
        a.start_page = locator.start_page();
        a.end_page = locator.end_page();
        // The end page is capped at the page count, so that kept.at below is not asked for a page
        // beyond the document.
        for (int p = *a.start_page; p <= std::min(*a.end_page, pages); ++p) a.table_pages.push_back(p);

        a.medicine_name = find_medicine_name(texts);
        a.section_text = clean_smpc_text(locator.section_text());
        a.name_label = a.medicine_name ? *a.medicine_name : std::string(kNameNotFound);
        a.text_phase_done = true;
        // Called before the table search, so the result passed on has no tables yet.
        if (on_text_phase) on_text_phase(a);

        set_status(std::string("Estrazione Tabelle (") + kTableExtractorName + ")...", StatusColor::Orange);
        std::vector<RuledTable> tables;
        for (const int p : a.table_pages) {
            a.found_tables.push_back(PageTables{p, find_ruled_tables(kept.at(p), progress)});
            tables.insert(tables.end(), a.found_tables.back().tables.begin(),
                          a.found_tables.back().tables.end());
        }
        a.table = assemble_reaction_table(tables);
        report_progress(progress, 1);
        if (a.table) {
            a.table_text = render_table_text(*a.table);
            set_status("Analisi completata", StatusColor::Green);
        } else {
            set_status("Tabella non trovata", StatusColor::Grey);
        }
    } catch (const common::Cancelled&) {
        throw;
    } catch (const SmpcError& e) {
        // SmpcError and RegexLimitError derive from std::runtime_error, so their handlers must
        // stay ahead of the std::exception one, or their messages would be reported as unexpected
        // errors.
        a.error = e.what();
    } catch (const RegexLimitError& e) {
        a.error =
            std::string("Il testo del documento supera i limiti della ricerca di testo (") + e.what() + ").";
    } catch (const std::bad_alloc&) {
        a.error = "Memoria insufficiente per analizzare il documento.";
    } catch (const std::exception& e) {
        a.error = std::string("Errore imprevisto durante l'analisi: ") + e.what();
    }
    if (a.error) set_status("Errore analisi", StatusColor::Red);
    return a;
}

}  // namespace

const char* status_color_name(StatusColor c) {
    switch (c) {
        case StatusColor::Yellow:
            return "yellow";
        case StatusColor::Orange:
            return "orange";
        case StatusColor::Green:
            return "green";
        case StatusColor::Grey:
            return "grey";
        case StatusColor::Red:
            return "red";
    }
    return "grey";
}

std::string analysis_status_text(const std::string& path) {
    return "Analisi: " + file_name_of(path, common::PathSeparators::Native) + "...";
}

bool is_pdf_path(const std::string& path) {
    // Without this check size() - 4 would wrap round for a short name such as "pdf", and substr
    // would throw std::out_of_range.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}

SmpcAnalysis analyze_smpc(const std::string& path, common::ProgressState* progress,
                          const std::function<void(const SmpcStatus&)>& on_status,
                          const std::function<void(const SmpcAnalysis&)>& on_text_phase,
                          const PdfLimits& limits) {
    // Opening waits in the lambda so that it runs inside run_analysis's try block, after the first
    // status, and a failure there becomes the result's error.
    return run_analysis(
        path, [&] { return PdfDocument::open_file(path, limits); }, progress, on_status, on_text_phase,
        limits);
}

SmpcAnalysis analyze_smpc_bytes(std::string bytes, const std::string& name, common::ProgressState* progress,
                                const PdfLimits& limits) {
    // The bytes are moved out, so the callable is good for a single call, which is all
    // run_analysis makes. The name serves only for the file field and the first status.
    return run_analysis(
        name, [&] { return PdfDocument::open_memory(std::move(bytes), limits); }, progress, {}, {}, limits);
}

}  // namespace orva::smpc
