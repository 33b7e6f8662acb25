// The script the LibreOffice pre-processor runs with LibreOffice's Python (the interpreter that has
// the `uno` module). It connects to the headless LibreOffice the pre-processor started, opens the
// private copy of the workbook with macros disabled, performs the fill-down steps and stores the
// result into the file it is given, unless there was nothing to do. It reports on stdout
// ("ORVA-LAST-ROW n" and "ORVA-KEPT n" after a fill, then "ORVA-OK"; or "ORVA-UNCHANGED") and, on
// a failure, one line on stderr: "ORVA-STORE-ERROR: text" when the store failed, "ORVA-ERROR:
// text" otherwise.

#include "core/shell/libreoffice_preprocessor.h"

namespace orva::shell {

// Returns a string literal, which lives as long as the program and must not be freed. The script
// expects five arguments in this order: pipe name, source path, target path, store filter name and
// seconds to wait for the connection. It exits with 4 when the store failed and 3 on other errors.
// After "ORVA-OK" or "ORVA-UNCHANGED" it leaves LibreOffice running, so the process that started
// it has to end it; on a failure the script closes the document and asks LibreOffice to terminate
// itself.
const char* libreoffice_fill_script() {
    // The coding line must follow the opening parenthesis directly, as Python looks for it only in
    // the first two lines. Columns 9 to 30 count from zero, so J to AE are considered. last counts
    // from one, so the rows filled have indexes 2 to last - 1: with last 6 and a value in sheet
    // row 4, the stretches are (2, 2) and (4, 5). moved_formula turns "=A2*B$1" into "=A3*B$1" for
    // row 3. Automatic calculation is off during the fill, so calculateAll must run before the
    // store or the results would be missing.
    return R"PY(# -*- coding: utf-8 -*-
import re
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


def filters_off(doc):
    # Sheet-local auto-filters come in as the sheets' unnamed database ranges (a workbook's
    # "_FilterDatabase" names among them), named ones as database ranges; a failure on one is
    # ignored. Returns how many were there to change.
    changed = 0
    sheets = doc.Sheets
    try:
        unnamed = doc.getPropertyValue("UnnamedDatabaseRanges")
        for i in range(sheets.Count):
            try:
                if unnamed.hasByTable(i):
                    changed += 1
                    unnamed.getByTable(i).AutoFilter = False
            except Exception:
                pass
    except Exception:
        pass
    try:
        ranges = doc.DatabaseRanges
        for name in ranges.ElementNames:
            try:
                item = ranges.getByName(name)
                if item.AutoFilter:
                    changed += 1
                    item.AutoFilter = False
            except Exception:
                pass
    except Exception:
        pass
    return changed


def remove_names(doc):
    # Returns how many names and print areas went.
    def wanted(name):
        return "_FilterDatabase" in name or "Print_Area" in name

    removed = 0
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
                removed += 1
        except Exception:
            pass
    for names in containers:
        try:
            for name in reversed(names.ElementNames):
                if wanted(name):
                    try:
                        names.removeByName(name)
                        removed += 1
                    except Exception:
                        pass
        except Exception:
            pass
    return removed


def last_row_of_column_a(sheet):
    from com.sun.star.sheet.CellFlags import VALUE, DATETIME, STRING, FORMULA
    cells = sheet.getCellRangeByName("A1:A1048576").queryContentCells(VALUE | DATETIME | STRING | FORMULA)
    last = 0
    for address in cells.RangeAddresses:
        last = max(last, address.EndRow + 1)
    return last


def formula_columns(sheet):
    # Only a column whose row-2 cell holds a formula is filled: a value there (a number, a text, a
    # date, a truth value) or an empty cell means the column holds the user's data as it is.
    from com.sun.star.table.CellContentType import FORMULA
    return [col for col in range(9, 31) if sheet.getCellByPosition(col, 1).Type == FORMULA]


# A cell reference in a formula's text, or a text in quotes (left as it is).
REFERENCE = re.compile(r'("(?:[^"]|"")*")|(?<![A-Za-z0-9_.$\'])(\$?[A-Z]{1,3})(\$?)([0-9]+)(?![0-9A-Za-z_(])')


def moved_formula(text):
    # Row 2's formula `text` as a fill-down writes it into another row: a function of the sheet row
    # (1-based) giving the formula's text there, its relative row numbers moved.
    parts = []
    end = 0
    for m in REFERENCE.finditer(text):
        if m.group(1) or m.group(3):
            continue
        parts.append(text[end:m.start(4)])
        parts.append(int(m.group(4)) - 2)
        end = m.end(4)
    parts.append(text[end:])
    return lambda row: "".join(p if isinstance(p, str) else str(p + row) for p in parts)


def fill_plan(sheet, columns, last):
    # Per formula column, the stretches of rows 3..last that take row 2's formula: the empty cells
    # and the formula cells. A cell below row 2 that holds a value is never replaced; a truth value
    # counts as one, though it comes in from a workbook as the formula =TRUE() or =FALSE(). A column
    # whose every other cell already holds row 2's formula, moved, needs nothing. Neighbouring
    # columns with the same stretches are filled together (a fill is far cheaper in one piece).
    # Returns the groups [first column, last column, stretches] and how many values were kept.
    from com.sun.star.sheet.CellFlags import VALUE, DATETIME, STRING, FORMULA
    kept = 0
    groups = []
    for col in columns:
        below = sheet.getCellRangeByPosition(col, 2, col, last - 1)
        kept_rows = set()
        for a in below.queryContentCells(VALUE | DATETIME | STRING).RangeAddresses:
            kept_rows.update(range(a.StartRow, a.EndRow + 1))
        formula_rows = set()
        for a in below.queryContentCells(FORMULA).RangeAddresses:
            formula_rows.update(range(a.StartRow, a.EndRow + 1))
        formulas = below.getFormulaArray() if formula_rows else ()
        for offset, (text,) in enumerate(formulas):
            if text in ("=TRUE()", "=FALSE()"):
                kept_rows.add(2 + offset)
                formula_rows.discard(2 + offset)
        kept += len(kept_rows)
        if len(kept_rows) + len(formula_rows) == last - 2:
            # No empty cell: only a formula that is not row 2's needs the fill.
            expected = moved_formula(sheet.getCellByPosition(col, 1).getFormula())
            if all(formulas[row - 2][0] == expected(row + 1) for row in formula_rows):
                continue
        stretches = []
        start = None
        for row in range(2, last + 1):
            inside = row < last and row not in kept_rows
            if inside and start is None:
                start = row
            elif not inside and start is not None:
                stretches.append((start, row - 1))
                start = None
        stretches = tuple(stretches)
        if not stretches:
            continue
        if groups and groups[-1][1] == col - 1 and groups[-1][2] == stretches:
            groups[-1][1] = col
        else:
            groups.append([col, col, stretches])
    return groups, kept


def fill_down(sheet, groups):
    # Row 2's formulas copied into each stretch with their relative references moved, as a
    # spreadsheet's fill-down does.
    from com.sun.star.sheet.FillDirection import TO_BOTTOM
    from com.sun.star.sheet.FillMode import SIMPLE
    from com.sun.star.sheet.FillDateMode import FILL_DATE_DAY
    from com.sun.star.table import CellAddress

    index = sheet.RangeAddress.Sheet
    for first, last_col, stretches in groups:
        source = sheet.getCellRangeByPosition(first, 1, last_col, 1).RangeAddress
        for start, end in stretches:
            sheet.copyRange(CellAddress(index, first, start), source)
            if end > start:
                sheet.getCellRangeByPosition(first, start, last_col, end).fillSeries(
                    TO_BOTTOM, SIMPLE, FILL_DATE_DAY, 1.0, 1.7e307)


class StoreError(Exception):
    pass


def main():
    pipe, source, target, filter_name, connect_seconds = sys.argv[1:6]
    ctx = connect(pipe, float(connect_seconds))
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    doc = None
    stored = False  # or found nothing to store: LibreOffice is then ended from outside
    try:
        # MacroExecutionMode 0: never run the workbook's macros; UpdateDocMode 0: never update links.
        doc = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(source), "_blank", 0,
            (prop("Hidden", True), prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0),
             prop("Silent", True)))
        if doc is None or not hasattr(doc, "Sheets"):
            raise RuntimeError("il file non è una cartella di lavoro leggibile")
        changed = filters_off(doc) + remove_names(doc) > 0
        sheet = doc.CurrentController.ActiveSheet
        last = last_row_of_column_a(sheet)
        filled = False
        kept = 0
        columns = formula_columns(sheet) if last > 2 else []
        groups = []
        if columns:
            groups, kept = fill_plan(sheet, columns, last)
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
                fill_down(sheet, groups)
                filled = bool(groups)
            finally:
                doc.removeActionLock()
                doc.unlockControllers()
        if not changed and not filled:
            # Nothing to do: the workbook is not stored again (a round trip through LibreOffice
            # loses what only Excel knows). As after a store, the pre-processor ends LibreOffice
            # at once on this line.
            print("ORVA-UNCHANGED", flush=True)
            stored = True
            return
        if filled:
            print("ORVA-LAST-ROW %d" % last, flush=True)
            print("ORVA-KEPT %d" % kept, flush=True)
        doc.calculateAll()
        try:
            doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", filter_name), prop("Overwrite", True)))
        except Exception as e:
            raise StoreError(str(getattr(e, "Message", "") or e).strip() or e.__class__.__name__)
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
except StoreError as e:
    sys.stderr.write("ORVA-STORE-ERROR: " + str(e).replace("\n", " ") + "\n")
    sys.stderr.flush()
    sys.exit(4)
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

}  // namespace orva::shell
