// Writes the inputs that the installed Windows programs and the Linux build are both run on, so
// that every command has a file of its own kind: the agency's registry and innovative-drug lists,
// a pharmacovigilance report list, a severity list, an adherence list and an SmPC-like PDF. Some names are
// not ASCII, as the analysts' own files often are.
//   orva-installer-fixtures FOLDER

#include <cstdio>
#include <exception>
#include <string>

#include "pdf_fixture.h"
#include "table_fixtures.h"

using namespace orva::test;

// Fills one folder with sample input files: seven workbooks, then one PDF, each under a fixed
// name. The rows are literals in this function, and write_workbook and smpc_like_document turn
// them into files; no step reads what an earlier one wrote. Complete rows sit beside blank names,
// text in place of dates or numbers, and short rows. A wrong argument count ends the run with 2
// before anything is written. An exception from any writer ends it with 1, and the files after
// that point are not written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: orva-installer-fixtures CARTELLA\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    try {
        // One complete row, one whose name is only spaces, and one with text where the first has a
        // date and a number.
        write_workbook(dir + "CHIUSI_15.03.2024.xlsx",
                       {"Farmaco", "Data termine monitoraggio", "Contatore", "Scheda"},
                       {{S("Opdivo"), D(2023, 6, 30), N(12.0), S("https://servizionline.aifa.gov.it/1")},
                        {S("  "), D(2023, 1, 1), N(1), E()},
                        {S("Keytruda"), S("in corso"), S("n.d."), S("javascript:alert(1)")}});
        // "opdivo" differs only in case from "Opdivo" in the previous workbook, so matching the
        // two lists depends on ignoring case.
        write_workbook(
            dir + "ATTIVI_15-03-2024.xlsx", {"Farmaco", "Data termine monitoraggio", "Indicazione"},
            {{S("Zolgensma"), S("2025-01-31"), S("SMA")}, {S("opdivo"), E(), S("melanoma (adiuvante)")}});
        // The two sheets have different columns, and the first spells "Farmaco " with a trailing
        // space. The second puts an empty row before Gamma.
        write_workbook(dir + "innovatività_2024.xlsx",
                       {SheetSpec{"Innovatività piena",
                                  {"Farmaco ", "Data scadenza innovatività", "Titolare AIC", "Indicazione",
                                   "Link report"},
                                  {{S("Alfa"), D(2026, 1, 31), S("Ditta A"), S("ind A"), S("https://r/a")},
                                   {S("Beta"), S("in valutazione"), S("Ditta B"), E(), S("ftp://r/b")}}},
                        SheetSpec{"Condizionata",
                                  {"Farmaco", "Data scadenza innovatività"},
                                  {{E(), E()}, {S("Gamma"), S("30/06/2027")}}}});
        // The header argument holds only a title here; the real column names are the second row,
        // after an empty one.
        write_workbook(dir + "eap.xlsx", {"Programmi di uso compassionevole"},
                       {{E()},
                        {S("Azienda farmaceutica"), S("Principio attivo (nome commerciale)"), S("Farmaco")},
                        {S("Ditta E"), S("epsilon (Epsix)"), S("Epsilon")}});
        write_workbook(
            dir + "gravità.xlsx", {"ADR (PT)", "Gravi", "Grand total"},
            {{S("Nausea"), N(2), N(5)}, {S("Cefalea àèìòù ≥"), N(1), N(3)}, {S("Rash"), E(), N(1)}});
        // These four rows push the column names down to the fifth, so a reader has to search for
        // them.
        Rows protocol = {{S("Elenco segnalazioni")}, {}, {S("dal"), S("01/01/2024")}, {}};
        protocol.push_back({S("Codice RNF"), S("Data inserimento"), S("Tipo segnalazione"), S("Età"),
                            S("Sesso"), S("Reazione avversa"), S("Farmaco"), S("Decesso")});
        // A line break inside a cell separates entries: R1 has two reactions and two drugs, and
        // only the first reaction carries (G) and a date.
        protocol.push_back({S("R1"), S("05/03/2024"), S("Spontanea"), N(67), S("M"),
                            S("Nausea (G) 01/02/2024\nVomito"), S("(S) ASPIRINA\n(C) PARACETAMOLO"),
                            S("No")});
        protocol.push_back(
            {S("R2"), D(2024, 3, 10), S("Spontanea"), N(45), S("F"), S("Rash"), S("(C) ASPIRINA"), S("No")});
        protocol.push_back({S("R3"), S("11/03/2024"), S("Studio"), N(30), S("F"), S("Tosse\nFebbre 03/2024"),
                            S("(S) IBUPROFENE"), S("No")});
        write_workbook(dir + "segnalazioni_perché.xlsx", {"Rete Nazionale di Farmacovigilanza"}, protocol);
        // P1 appears twice with different values, and the rows after the first leave out the last
        // column.
        write_workbook(dir + "aderenze_è.xlsx",
                       {"Paziente", "PWP", "MPR", "Aderenza PDC", "Aderenza PDCc", "note"},
                       {{S("P1"), N(30), N(0.9), N(1.0), N(0.8), S("x")},
                        {N(700001), S(" 60 "), N(1), N(0.85), N(1)},
                        {S("P2"), E(), S("n.d."), N(0.4), N(0.3)},
                        {S("P1"), N(90), N(0.7), N(0.5), N(0.6)}});
        smpc_like_document().save(dir + "rcp_łódź.pdf");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-installer-fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
