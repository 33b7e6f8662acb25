// The script the LibreOffice pre-processor runs with LibreOffice's Python (the interpreter that has
// the `uno` module). It connects to the headless LibreOffice the pre-processor started, opens the
// private copy of the workbook with macros disabled, performs the fill-down steps and stores the
// result into the file it is given. It reports on stdout ("ORVA-LAST-ROW n", "ORVA-OK") and, on a
// failure, one line "ORVA-ERROR: text" on stderr.

#include "shell/libreoffice_preprocessor.h"

namespace orva {

// Returns a pointer to a string literal, so nobody frees it. libreoffice_prepare writes the text
// to a file and runs it with five positional arguments that main() unpacks in this order: pipe
// name, source copy, target file, export filter, seconds to keep trying the connection. Changing
// the order or number on one side breaks the other. The output markers are a contract too:
// script_error looks for "ORVA-ERROR: ", reported_last_row for "ORVA-LAST-ROW ", and success needs
// both exit status 0 and "ORVA-OK". That last marker is printed only after storeToURL returns,
// because the caller kills LibreOffice once the script has ended successfully.
const char* libreoffice_fill_script() {
    // The raw literal ends at the first )PY" sequence, so the Python text must not contain it.
    // fill_down works on zero-based positions: columns 9 to 30 are J to AE and row 1 is the
    // sheet's row 2. If column A ends at row 500, rows 3 to 500 of those columns are overwritten
    // from row 2. With a last row of 2 or less nothing is filled or reported, yet the workbook is
    // still recalculated and stored. On failure the finally block closes the document and asks
    // LibreOffice to terminate, and the script exits with 3; on success it leaves both to the
    // caller.
    return R"PY(# -*- coding: utf-8 -*-
import sys
import time
import traceback

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, seconds):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    end = time.monotonic() + seconds
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if time.monotonic() > end:
                raise RuntimeError("LibreOffice non risponde")
            time.sleep(0.05)


def is_date_format(doc, key):
    from com.sun.star.util.NumberFormat import DATE, DATETIME, TIME
    try:
        kind = doc.NumberFormats.getByKey(key).Type
    except Exception:
        return False
    return bool(kind & (DATE | DATETIME | TIME))


def filters_off(doc):
    # Sheet-local auto-filters come in as the sheets' unnamed database ranges, named ones as
    # database ranges; a failure on one is ignored.
    sheets = doc.Sheets
    try:
        unnamed = doc.getPropertyValue("UnnamedDatabaseRanges")
        for i in range(sheets.Count):
            try:
                if unnamed.hasByTable(i):
                    unnamed.getByTable(i).AutoFilter = False
            except Exception:
                pass
    except Exception:
        pass
    try:
        ranges = doc.DatabaseRanges
        for name in ranges.ElementNames:
            try:
                ranges.getByName(name).AutoFilter = False
            except Exception:
                pass
    except Exception:
        pass


def remove_names(doc):
    def wanted(name):
        return "_FilterDatabase" in name or "Print_Area" in name

    containers = []
    try:
        containers.append(doc.NamedRanges)
    except Exception:
        pass
    sheets = doc.Sheets
    for i in range(sheets.Count):
        sheet = sheets.getByIndex(i)
        try:
            containers.append(sheet.getPropertyValue("NamedRanges"))
        except Exception:
            pass
        # A workbook's Print_Area names are the sheets' print areas here.
        try:
            if len(sheet.getPrintAreas()) > 0:
                sheet.setPrintAreas(())
        except Exception:
            pass
    for names in containers:
        try:
            for name in reversed(names.ElementNames):
                if wanted(name):
                    try:
                        names.removeByName(name)
                    except Exception:
                        pass
        except Exception:
            pass


def last_row_of_column_a(sheet):
    from com.sun.star.sheet.CellFlags import VALUE, DATETIME, STRING, FORMULA
    cells = sheet.getCellRangeByName("A1:A1048576").queryContentCells(VALUE | DATETIME | STRING | FORMULA)
    last = 0
    for address in cells.RangeAddresses:
        last = max(last, address.EndRow + 1)
    return last


def fill_down(doc, sheet, last):
    # Row 2 of columns J..AE copied down as a spreadsheet's auto-fill does: formulas with their
    # relative references moved, numbers copied, texts and dates continued as series.
    from com.sun.star.sheet.FillDirection import TO_BOTTOM
    from com.sun.star.sheet.FillMode import SIMPLE
    from com.sun.star.sheet.FillDateMode import FILL_DATE_DAY
    from com.sun.star.table.CellContentType import TEXT, VALUE

    def continued(col):
        source = sheet.getCellByPosition(col, 1)
        return source.Type == TEXT or (source.Type == VALUE and is_date_format(doc, source.NumberFormat))

    # Neighbouring columns of the same kind in one call: a fill is far cheaper in one piece.
    kinds = [continued(col) for col in range(9, 31)]
    first = 0
    while first < len(kinds):
        end = first
        while end + 1 < len(kinds) and kinds[end + 1] == kinds[first]:
            end += 1
        target = sheet.getCellRangeByPosition(9 + first, 1, 9 + end, last - 1)
        if kinds[first]:
            target.fillAuto(TO_BOTTOM, 1)
        else:
            target.fillSeries(TO_BOTTOM, SIMPLE, FILL_DATE_DAY, 1.0, 1.7e307)
        first = end + 1


def main():
    pipe, source, target, filter_name, connect_seconds = sys.argv[1:6]
    ctx = connect(pipe, float(connect_seconds))
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    doc = None
    stored = False
    try:
        # MacroExecutionMode 0: never run the workbook's macros; UpdateDocMode 0: never update links.
        doc = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(source), "_blank", 0,
            (prop("Hidden", True), prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0),
             prop("Silent", True)))
        if doc is None or not hasattr(doc, "Sheets"):
            raise RuntimeError("il file non è una cartella di lavoro leggibile")
        filters_off(doc)
        remove_names(doc)
        sheet = doc.CurrentController.ActiveSheet
        last = last_row_of_column_a(sheet)
        if last > 2:
            # Computing as the cells arrive would compute everything many times over: once, below.
            doc.enableAutomaticCalculation(False)
            # Nor are row heights measured again for every filled row (the rows keep the heights they
            # had), nor the fill kept for an undo nobody will ask for: most of the fill's time otherwise.
            doc.IsAdjustHeightEnabled = False
            try:
                doc.UndoManager.lock()
            except Exception:
                pass
            doc.lockControllers()
            doc.addActionLock()
            try:
                fill_down(doc, sheet, last)
            finally:
                doc.removeActionLock()
                doc.unlockControllers()
            print("ORVA-LAST-ROW %d" % last, flush=True)
        doc.calculateAll()
        doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", filter_name), prop("Overwrite", True)))
        # The result is complete on disk. Taking a large workbook apart cell by cell would only delay
        # the end: the pre-processor ends LibreOffice at once on this line.
        print("ORVA-OK", flush=True)
        stored = True
    finally:
        if not stored:
            if doc is not None:
                try:
                    doc.close(True)
                except Exception:
                    pass
            try:
                desktop.terminate()
            except Exception:
                pass


try:
    main()
except SystemExit:
    raise
except BaseException as e:
    text = str(e).strip() or e.__class__.__name__
    message = getattr(e, "Message", "")
    if message:
        text = str(message).strip()
    sys.stderr.write("ORVA-ERROR: " + text.replace("\n", " ") + "\n")
    sys.stderr.flush()
    sys.exit(3)
)PY";
}

}  // namespace orva
