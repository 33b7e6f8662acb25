#!/usr/bin/env node
// Writes the HTML reports of both pharmacovigilance tools with orva-batch (severity and adr, on
// CSV files written here, with hostile texts in them), opens each page in headless Chromium with
// the network off, and checks that it is a plain table page: the table and its rows present, the
// row colours applied, the hostile texts shown as text (no element or script came out of them),
// the coloured spans of the protocol page, no script at all, no console error or exception, and
// no request leaving the machine.
//
// usage: node check_pv_pages.js --batch ORVA_BATCH --chromium CHROMIUM
// Exit 0: passed; 1: failed; 77: Chromium is missing (ctest reports a skip).
'use strict';

const fs = require('fs');
const path = require('path');
const { checkQuiet, checker, openPage, runBatch, runCheck } = require('./headless_page');

const HOSTILE = '<script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2"> & "quoted"';
const FORMULA = '=HYPERLINK("http://example.invalid","clic")';

const csvField = (s) => `"${String(s).replace(/"/g, '""')}"`;

// What every page is asked: its table, rows, colours, spans and anything that should not be there.
const SUMMARY = `(() => {
  const rows = Array.from(document.querySelectorAll('table tr'));
  return {
    tables: document.querySelectorAll('table').length,
    headings: Array.from(document.querySelectorAll('th')).map((t) => t.textContent),
    rows: rows.filter((r) => r.querySelector('td')).map((r) => ({
      background: getComputedStyle(r).backgroundColor,
      weight: getComputedStyle(r).fontWeight,
      cells: Array.from(r.querySelectorAll('td')).map((td) => td.textContent),
      red: Array.from(r.querySelectorAll('span')).filter((s) => s.style.color === 'red').map((s) => s.textContent),
      blue: Array.from(r.querySelectorAll('span')).filter((s) => s.style.color === 'blue').map((s) => s.textContent),
    })),
    scripts: document.scripts.length,
    images: document.querySelectorAll('img').length,
    pwned: window.__pwned === undefined ? null : window.__pwned,
    h2: Array.from(document.querySelectorAll('h2')).map((h) => h.textContent),
  };
})()`;

// The report pages hold no figure: each is opened once loaded.
const openReport = (opt, work, page) => openPage(opt, work, page, SUMMARY, { figure: false });

async function checkSeverity(opt, work, failures) {
  const file = path.join(work, 'gravita.csv');
  const lines = ['ADR (PT),Gravi,Grand Total'];
  for (let i = 1; i <= 20; ++i) lines.push(`Reazione ${String(i).padStart(2, '0')},${i},${100 - i}`);
  lines.push(`${csvField(HOSTILE)},,50`, `${csvField(FORMULA)},1,49`, 'Grand Total,,2000');
  fs.writeFileSync(file, lines.join('\n') + '\n');
  const page = path.join(work, 'gravita.html');
  // "Reazione 0" in field 1 colours ranked rows; the global filter is off, so the hostile and
  // formula rows (ranked below 15) come back only through the search of field 2.
  runBatch(opt, ['severity', file, '--search1', 'reazione 0', '--search2', 'window', '--html', page, '--json']);
  const opened = await openReport(opt, work, page);
  const { summary } = opened;
  const check = checker(failures, 'severity page');
  check(summary.tables === 1, 'one table');
  check(JSON.stringify(summary.headings) === JSON.stringify(['ADR (PT)', 'Gravi', 'Grand Total']), 'the headings');
  check(JSON.stringify(summary.h2) === JSON.stringify(['Analisi Segnalazioni ADR']), 'the heading');
  const byName = (n) => summary.rows.find((r) => r.cells[0] === n);
  check(summary.rows.length === 15 + 1 + 1 + 1 + 1, `rows: ${summary.rows.length}`);
  check(byName('Reazione 01')?.background === 'rgb(0, 64, 133)' && byName('Reazione 01')?.weight === '700',
    'a ranked row of field 1 in #004085, bold');
  check(byName('Reazione 10')?.background === 'rgb(255, 255, 255)', 'an uncoloured row in white');
  check(byName(HOSTILE)?.background === 'rgb(255, 243, 205)', 'the hostile row brought back in #fff3cd, as text');
  check(byName(HOSTILE)?.cells[1] === '0', 'an empty count written as 0');
  check(byName('Grand Total')?.background === 'rgb(248, 249, 250)', 'the total row in #f8f9fa');
  check(summary.rows.filter((r) => r.cells[0] === 'OMISSIS').length === 2, 'two omission rows');
  check(summary.scripts === 0 && summary.images === 0 && summary.pwned === null, 'nothing came out of a text');
  checkQuiet(check, opened);
}

async function checkProtocol(opt, work, failures) {
  const file = path.join(work, 'protocollo.csv');
  const lines = ['Rete Nazionale di Farmacovigilanza', '', 'Periodo,2024', '"nota', 'aperta"',
    'Codice RNF,Data inserimento,Tipo segnalazione,Età,Sesso,Reazione avversa,Farmaco,Decesso',
    `R1,05/03/2024,Spontanea,67,M,${csvField('Nausea (G) 01/02/2024\nVomito')},${csvField('(S) A&B <i>x</i>\n(C) PARACETAMOLO')},No`,
    `R2,10/03/2024,${csvField(FORMULA)},45,F,${csvField(HOSTILE)},(C) ASPIRINA,No`];
  fs.writeFileSync(file, lines.join('\r\n') + '\r\n');
  const page = path.join(work, 'protocollo.html');
  const batch = runBatch(opt, ['adr', file, '--html', page, '--json']);
  const opened = await openReport(opt, work, page);
  const { summary } = opened;
  const check = checker(failures, 'protocol page');
  check(batch.rows.length === 3, `the list: ${batch.rows.length} rows`);
  check(summary.tables === 1 && summary.headings.length === 10 && summary.headings[0] === 'contatore', 'the headings');
  check(summary.rows.length === 3, `rows: ${summary.rows.length}`);
  check(JSON.stringify(summary.rows.map((r) => r.cells)) === JSON.stringify(batch.rows.map((r) => r.cells)),
    'every cell as the command lists it');
  check(summary.rows[0].background === 'rgba(0, 0, 0, 0)' && summary.rows[2].background === 'rgb(240, 247, 255)',
    'the report groups');
  check(JSON.stringify(summary.rows[0].red) === JSON.stringify(['(G)']), 'the serious mark in red');
  check(JSON.stringify(summary.rows[0].blue) === JSON.stringify(['(S) A&B <i>x</i>']),
    `the suspected drug in blue, whole: ${JSON.stringify(summary.rows[0].blue)}`);
  check(summary.rows[2].cells[7] === HOSTILE && summary.rows[2].cells[3] === FORMULA, 'hostile texts as text');
  check(summary.scripts === 0 && summary.images === 0 && summary.pwned === null, 'nothing came out of a text');
  check(summary.h2.length === 0, 'no heading');
  checkQuiet(check, opened);
}

runCheck(['batch'], 'orva-pv-browser-', async (opt, work) => {
  const failures = [];
  await checkSeverity(opt, work, failures);
  await checkProtocol(opt, work, failures);
  if (!failures.length) console.log('OK: severity and protocol pages');
  return failures;
});
