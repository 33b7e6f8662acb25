#!/usr/bin/env node
// Writes the adherence page and the cohort tool's two pages of generated workbooks with
// orva-batch, opens them in headless Chromium with the network off, and checks that plotly drew
// them: one bar per patient with the two legend entries and the "Media PDC" note (the markup-laden
// code shown as text; on a dense axis an even subset of labels); the yearly stacks with their totals
// and a label for every year; the two pies with one slice per value under their subtitles; and, on
// every page, no console error or uncaught exception, no element injected from a code, and no
// request leaving the machine.
//
// usage: node check_analyses_pages.js --batch ORVA_BATCH --fixture MAKE_WORKBOOK --chromium CHROMIUM
// Exit 0: passed; 1: failed; 77: Chromium is missing (ctest reports a skip).
'use strict';

const path = require('path');
const {
  checkQuiet, checker, makeWorkbook, openPage, runBatch, runCheck, same,
} = require('./headless_page');

const SUMMARY = `(() => ({
  svgs: document.querySelectorAll('svg.main-svg').length,
  bars: document.querySelectorAll('.barlayer .point').length,
  slices: document.querySelectorAll('.slice').length,
  shapes: document.querySelectorAll('.shapelayer path').length,
  annotations: Array.from(document.querySelectorAll('.annotation-text')).map((a) => a.textContent),
  legend: Array.from(document.querySelectorAll('.legend .legendtext')).map((t) => t.textContent),
  ticks: Array.from(document.querySelectorAll('.xtick text')).map((t) => t.textContent),
  images: document.querySelectorAll('img').length,
  title: document.title,
}))()`;

const open = (opt, work, page) => openPage(opt, work, page, SUMMARY);

async function checkPages(opt, work, patients) {
  const workbook = path.join(work, `aderenze-${patients}.xlsx`);
  makeWorkbook(opt, workbook, patients);
  const failures = [];
  const check = checker(failures, `${patients} patients`);
  const common = (name, r, title, saved, page) => {
    check(saved && saved.text === `File salvato: ${page}`, `${name}: the "Export Completo" message`);
    check(r.summary.svgs > 0, `${name}: plotly drew the page (svg.main-svg)`);
    check(r.summary.images === 0, `${name}: no element injected from a code`);
    check(r.summary.title === title, `${name}: page title ${r.summary.title}`);
    checkQuiet(check, r, `${name}: `);
  };

  // The adherence page.
  const adherencePage = path.join(work, `aderenze-${patients}.html`);
  const a = runBatch(opt, ['adherence', workbook, '--html', adherencePage, '--json']);
  const ra = await open(opt, work, adherencePage);
  common('adherence', ra, 'Analisi Aderenze (Interattiva)',
    a.messages.find((m) => m.title === 'Export Completo'), adherencePage);
  // The JSON carries the codes as read (numbers stay numbers); the page draws their texts.
  const codes = a.chart.codes.map((c) => (typeof c === 'string' ? c : String(c)));
  check(ra.summary.bars === codes.length, `adherence: one bar per patient: ${ra.summary.bars} of ${codes.length}`);
  check(same(ra.summary.legend, ['PDC (Singolo)', 'Persistenza (gg)']), `adherence: legend ${JSON.stringify(ra.summary.legend)}`);
  check(ra.summary.annotations.includes('Media PDC'), 'adherence: the "Media PDC" note');
  check(ra.summary.shapes >= 1, 'adherence: the mean PDC line');
  if (codes.length <= 250) {
    check(same(ra.summary.ticks, codes), `adherence: one label per patient: ${ra.summary.ticks.length}`);
    check(codes.some((c) => c.startsWith('</script>')) && ra.summary.ticks.some((t) => t.startsWith('</script>')),
      'adherence: the markup code shown as text');
  } else {
    check(ra.summary.ticks.length > 0 && ra.summary.ticks.length <= 250,
      `adherence: an even subset of labels: ${ra.summary.ticks.length}`);
  }

  // The cohort pages.
  const yearlyPage = path.join(work, `casistica-${patients}.html`);
  const piesPage = path.join(work, `distribuzione-${patients}.html`);
  const c = runBatch(opt, ['cohort', workbook, '--html-yearly', yearlyPage, '--html-distribution', piesPage, '--json']);
  const saved = c.messages.filter((m) => m.title === 'Export Completo');

  const ry = await open(opt, work, yearlyPage);
  common('yearly', ry, 'Casistica Annuale (Prevalenti + Incidenti)', saved.find((m) => m.text.endsWith(yearlyPage)),
    yearlyPage);
  const years = c.df_casi_annuali;
  const drawnBars = years.filter((y) => y.Prevalenti > 0).length + years.filter((y) => y.Incidenti > 0).length;
  check(ry.summary.bars >= drawnBars && ry.summary.bars <= 2 * years.length,
    `yearly: the stacked bars: ${ry.summary.bars} for ${years.length} years`);
  check(same(ry.summary.annotations, years.filter((y) => y.Totali > 0).map((y) => String(y.Totali))),
    `yearly: the totals above the stacks: ${JSON.stringify(ry.summary.annotations)}`);
  // Plotly lists stacked bars top down: Incidenti above Prevalenti, as they are drawn.
  check(same(ry.summary.legend, ['Incidenti', 'Prevalenti']), `yearly: legend ${JSON.stringify(ry.summary.legend)}`);
  const first = years[0].anno, last = years[years.length - 1].anno;
  const everyYear = Array.from({ length: last - first + 1 }, (_, k) => String(first + k));
  check(same(ry.summary.ticks, everyYear), `yearly: a label for every year: ${JSON.stringify(ry.summary.ticks)}`);

  const rp = await open(opt, work, piesPage);
  common('distribution', rp, 'Analisi Distribuzione (Sesso e PDD)', saved.find((m) => m.text.endsWith(piesPage)),
    piesPage);
  const slices = c.html_distribution.sex.labels.length + c.html_distribution.pdd.labels.length;
  check(rp.summary.slices === slices, `distribution: one slice per value: ${rp.summary.slices} of ${slices}`);
  check(['Distribuzione Sesso', 'Variabilità PDD'].every((t) => rp.summary.annotations.includes(t)),
    `distribution: the subtitles: ${JSON.stringify(rp.summary.annotations)}`);
  check(['F', 'M', 'X', 'var=1'].every((l) => rp.summary.legend.includes(l)),
    `distribution: the legend: ${JSON.stringify(rp.summary.legend)}`);

  if (!failures.length)
    console.log(`OK: ${patients} patients, ${ra.summary.bars} bars, ${years.length} years, ${rp.summary.slices} slices`);
  return failures;
}

runCheck(['batch', 'fixture'], 'orva-browser-', async (opt, work) => {
  const failures = [];
  for (const patients of [40, 600]) failures.push(...await checkPages(opt, work, patients));
  return failures;
});
