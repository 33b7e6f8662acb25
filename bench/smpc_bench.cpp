// orva-bench-smpc: the whole SmPC analysis against a bare MuPDF pass over the same pages, measured
// side by side in one process on one generated document.
//
//   bare      MuPDF alone: open the document, and for every page the analysis reads, one
//             interpretation into a structured-text page and a device that walks every stroked
//             and filled path (the text and the paths, nothing built from them)
//   analysis  analyze_smpc_bytes: the same pages through the reader's limits and watchdog, the
//             page texts, the section rules and cleaning, the ruled-table search on the section's
//             pages, the reaction table and its rendering, then the three searches
//
// The document: 60 pages, section 4.8 over 8 pages (from page 20) with 6 ruled tables, the SmPC
// fixture the tests draw (tests/support/pdf_fixture.h). Repetitions alternate the two measures;
// the medians and their ratio are printed. Environment: ORVA_BENCH_REPS (default 21).
//
// Then `orva-batch pdf-tables` on a long document of tables:
//
//   bare        the one-pass MuPDF floor above, over every page
//   pdf-tables  extract_pdf_tables_bytes over every page: the reader's limits and watchdog, the
//               rulings a reader sees, the table search and every cell's text
//
// The document: ORVA_BENCH_TABLE_PAGES pages (default 600), each with a heading, a ruled price
// list of 4 columns and 26 rows (a heading merged over two columns every tenth row) and a
// paragraph. Repetitions: ORVA_BENCH_TABLE_REPS (default 7).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/smpc/pdf_tables.h"
#include "core/smpc/smpc_analysis.h"
#include "core/smpc/smpc_search.h"
#include "harness.h"
#include "pdf_fixture.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

struct CountingDevice {
    fz_device super;
    long segments;
    fz_device* text;  // one-pass form: text calls handed on to the structured-text device
};

void count_move(fz_context*, void*, float, float) {}
void count_line(fz_context*, void* arg, float, float) {
    ++*static_cast<long*>(arg);
}
void count_curve(fz_context*, void*, float, float, float, float, float, float) {}
void count_close(fz_context*, void* arg) {
    ++*static_cast<long*>(arg);
}
const fz_path_walker kCount = {count_move, count_line, count_curve, count_close,
                               nullptr,    nullptr,    nullptr,     nullptr};

void dev_fill(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix, fz_colorspace*,
              const float*, float, fz_color_params) {
    fz_walk_path(ctx, path, &kCount, &reinterpret_cast<CountingDevice*>(dev)->segments);
}
void dev_stroke(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*, fz_matrix,
                fz_colorspace*, const float*, float, fz_color_params) {
    fz_walk_path(ctx, path, &kCount, &reinterpret_cast<CountingDevice*>(dev)->segments);
}

void dev_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params) {
    fz_fill_text(ctx, reinterpret_cast<CountingDevice*>(dev)->text, text, ctm, cs, color, alpha, params);
}
void dev_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    fz_ignore_text(ctx, reinterpret_cast<CountingDevice*>(dev)->text, text, ctm);
}

// The floor: text and paths of pages 1..pages, with MuPDF and nothing else. Returns characters
// plus segments seen, so that nothing is optimised away.
// `one_pass`: a single interpretation of each page feeds both (as the reader does); otherwise the
// usual two, MuPDF's own text extraction and a path device.
long bare_pass(const std::string& bytes, int pages, bool one_pass) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    long seen = 0;
    fz_stream* stm = nullptr;
    fz_document* doc = nullptr;
    fz_try(ctx) {
        stm = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        for (int p = 0; p < pages; ++p) {
            fz_page* page = fz_load_page(ctx, doc, p);
            fz_stext_options opts{FZ_STEXT_INHIBIT_SPACES, 1};
            auto* dev = fz_new_derived_device(ctx, CountingDevice);
            dev->super.fill_path = dev_fill;
            dev->super.stroke_path = dev_stroke;
            fz_stext_page* text = nullptr;
            if (one_pass) {
                text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
                dev->text = fz_new_stext_device(ctx, text, &opts);
                dev->super.fill_text = dev_fill_text;
                dev->super.ignore_text = dev_ignore_text;
                fz_run_page(ctx, page, &dev->super, fz_identity, nullptr);
                fz_close_device(ctx, dev->text);
                fz_drop_device(ctx, dev->text);
            } else {
                text = fz_new_stext_page_from_page(ctx, page, &opts);
                fz_run_page(ctx, page, &dev->super, fz_identity, nullptr);
            }
            fz_close_device(ctx, &dev->super);
            for (fz_stext_block* b = text->first_block; b; b = b->next)
                if (b->type == FZ_STEXT_BLOCK_TEXT)
                    for (fz_stext_line* l = b->u.t.first_line; l; l = l->next)
                        for (fz_stext_char* c = l->first_char; c; c = c->next) ++seen;
            fz_drop_stext_page(ctx, text);
            seen += dev->segments;
            fz_drop_device(ctx, &dev->super);
            fz_drop_page(ctx, page);
        }
    }
    fz_always(ctx) {
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        seen = -1;
    }
    fz_drop_context(ctx);
    return seen;
}

// One number in a printf format (GCC 12 warns falsely about string concatenations here).
std::string numbered(const char* format, int n) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// A long list of ruled tables, one per page.
orva::test::PdfFixture tables_document(int pages) {
    orva::test::PdfFixture f;
    for (int p = 1; p <= pages; ++p) {
        auto& page = f.add_page();
        page.text(50, 60, numbered("Listino prezzi dei medicinali - sezione %d", p), 12);
        std::vector<std::vector<std::string>> cells{
            {"Codice AIC", "Denominazione", "Confezione", "Prezzo (€)"}};
        for (int r = 1; r <= 25; ++r) {
            const int code = p * 100 + r;
            if (r % 10 == 0) {
                cells.push_back({numbered("Gruppo %d", code), orva::test::kMerge, "Nota", "—"});
                continue;
            }
            cells.push_back({numbered("0%d", 30000000 + code), numbered("Medicinale %d mg", code),
                             numbered("%d compresse", r * 7 % 60 + 10), numbered("%d,50", code % 997)});
        }
        f.grid(page, 50, 80, {90, 190, 120, 80}, 22, cells);
        page.lines(50, 680,
                   {"I prezzi sono al pubblico, IVA inclusa, e valgono dalla data di pubblicazione.",
                    "Le confezioni segnate con una nota sono in distribuzione per conto."},
                   9, 12);
    }
    return f;
}

int pdf_tables_bench() {
    const int pages = static_cast<int>(orva::bench::env_size("ORVA_BENCH_TABLE_PAGES", 600));
    const int reps = static_cast<int>(orva::bench::env_size("ORVA_BENCH_TABLE_REPS", 7));
    const std::string bytes = tables_document(pages).bytes();
    const auto probe = orva::smpc::extract_pdf_tables_bytes(bytes);
    std::size_t tables = 0, cells = 0;
    for (const auto& p : probe.pages)
        for (const auto& t : p.tables) {
            ++tables;
            cells += t.rows.size() * (t.rows.empty() ? 0 : t.rows[0].size());
        }
    if (probe.error || tables != static_cast<std::size_t>(pages)) {
        std::fprintf(stderr, "the tables document does not read as expected\n");
        return 1;
    }
    std::printf("\ntables document: %zu bytes, %d pages, %zu tables, %zu grid positions\n", bytes.size(),
                pages, tables, cells);
    using clock = std::chrono::steady_clock;
    std::vector<double> bare, extraction;
    long sink = 0;
    for (int r = 0; r < reps; ++r) {
        for (int step = 0; step < 2; ++step) {
            const auto t0 = clock::now();
            if ((step + r) % 2 == 0) {
                sink += bare_pass(bytes, pages, true);
                bare.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
            } else {
                const auto result = orva::smpc::extract_pdf_tables_bytes(bytes);
                sink += static_cast<long>(result.pages.size());
                extraction.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
            }
        }
    }
    const double b = orva::bench::median_of(bare), e = orva::bench::median_of(extraction);
    std::printf("bare MuPDF, one pass   median %8.1f ms  (min %.1f, max %.1f)\n", b,
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
    std::printf("pdf-tables             median %8.1f ms  (min %.1f, max %.1f)\n", e,
                *std::min_element(extraction.begin(), extraction.end()),
                *std::max_element(extraction.begin(), extraction.end()));
    std::printf("pdf-tables / one-pass bare %.2fx  (goal <= 1.5x: %s)   [%d repetitions, checksum %ld]\n",
                e / b, e / b <= 1.5 ? "met" : "NOT met", reps, sink);
    return 0;
}

}  // namespace

int main() {
    const char* reps_env = std::getenv("ORVA_BENCH_REPS");
    const int reps = reps_env ? std::max(1, std::atoi(reps_env)) : 21;
    const std::string bytes = orva::test::smpc_like_document({60, 20, 8, 6}).bytes();

    const orva::smpc::SmpcAnalysis probe = orva::smpc::analyze_smpc_bytes(bytes, "rcp.pdf");
    if (probe.error || !probe.table || !probe.end_page) {
        std::fprintf(stderr, "the generated document does not analyse as expected\n");
        return 1;
    }
    const int pages_read = *probe.end_page;
    std::printf("document: %zu bytes, %d pages, section %d-%d, %zu table rows, %d pages read\n", bytes.size(),
                *probe.page_count, *probe.start_page, *probe.end_page, probe.table->rows.size(), pages_read);

    using clock = std::chrono::steady_clock;
    std::vector<double> bare, bare_two, analysis;
    long sink = 0;
    for (int r = 0; r < reps; ++r) {
        for (int step = 0; step < 3; ++step) {
            const int which = (step + r) % 3;  // the order rotates from one repetition to the next
            const auto t0 = clock::now();
            if (which == 0) {
                sink += bare_pass(bytes, pages_read, true);
                bare.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
            } else if (which == 1) {
                sink += bare_pass(bytes, pages_read, false);
                bare_two.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
            } else {
                const auto a = orva::smpc::analyze_smpc_bytes(bytes, "rcp.pdf");
                orva::smpc::SmpcSearch search;
                search.set_content(a.section_text, a.box_text(), a.table ? &*a.table : nullptr);
                const std::array<std::string, 3> entries{"cefalea", "nausea", "comune"};
                search.apply(std::nullopt, entries);
                sink += static_cast<long>(search.view_rows(entries).size());
                analysis.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
            }
        }
    }
    const double b = orva::bench::median_of(bare), b2 = orva::bench::median_of(bare_two),
                 a = orva::bench::median_of(analysis);
    std::printf("bare MuPDF, one pass   median %8.2f ms  (min %.2f, max %.2f)\n", b,
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
    std::printf("bare MuPDF, two passes median %8.2f ms  (min %.2f, max %.2f)\n", b2,
                *std::min_element(bare_two.begin(), bare_two.end()),
                *std::max_element(bare_two.begin(), bare_two.end()));
    std::printf("whole analysis         median %8.2f ms  (min %.2f, max %.2f)\n", a,
                *std::min_element(analysis.begin(), analysis.end()),
                *std::max_element(analysis.begin(), analysis.end()));
    std::printf("analysis / one-pass bare   %.2fx  (goal <= 1.5x: %s)\n", a / b,
                a / b <= 1.5 ? "met" : "NOT met");
    std::printf("analysis / two-pass bare   %.2fx   [%d repetitions, checksum %ld]\n", a / b2, reps, sink);
    return pdf_tables_bench();
}
