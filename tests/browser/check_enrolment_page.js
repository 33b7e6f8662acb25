#!/usr/bin/env node
// Writes enrolment pages of generated workbooks with orva-batch, opens them
// in headless Chromium with the network off, and checks that plotly drew the
// chart: the SVG exists, one bar per segment, one "X" per flagged segment,
// the three legend entries, the patient labels (the markup-laden code shown
// as text; on a dense axis an even subset, and every label once zoomed in),
// no console error or uncaught exception, and no request leaving the machine.
//
// usage: node check_enrolment_page.js --batch ORVA_BATCH --fixture MAKE_WORKBOOK --chromium CHROMIUM
// Exit 0: passed; 1: failed; 77: Chromium is missing (ctest reports a skip).
'use strict';

const path = require('path');
const {
  checkQuiet, checker, makeWorkbook, openPage, runBatch, runCheck, zoomedTicks,
} = require('./headless_page');

// The page's own summary after it was drawn; with `zoom`, the labels shown once the axis is
// zoomed onto a few patients (every one of them gets its label back).
function steps(zoom) {
  return async (evaluate) => {
    const summary = await evaluate(`(() => {
      const ticks = Array.from(document.querySelectorAll('.xtick text')).map((t) => t.textContent);
      return {
        svgs: document.querySelectorAll('svg.main-svg').length,
        bars: document.querySelectorAll('.barlayer .point').length,
        annotations: Array.from(document.querySelectorAll('.annotation-text')).map((a) => a.textContent),
        textpoints: Array.from(document.querySelectorAll('.textpoint text')).map((a) => a.textContent),
        legend: Array.from(document.querySelectorAll('.legend .legendtext')).map((t) => t.textContent),
        ticks,
        images: document.querySelectorAll('img').length,
        title: document.title,
      };
    })()`);
    if (zoom) summary.zoomedTicks = await zoomedTicks(evaluate, zoom, summary.ticks);
    return summary;
  };
}

// Writes the page of a generated workbook of `patients` patients and opens
// it; returns the failures found.
async function checkPage(opt, work, patients) {
  const workbook = path.join(work, `erogazioni-${patients}.xlsx`);
  const page = path.join(work, `curva-${patients}.html`);
  makeWorkbook(opt, workbook, patients);
  const batch = runBatch(opt, ['enrolment', workbook, '--html', page, '--json']);
  const saved = batch.messages.find((m) => m.title === 'Export Completo');
  const codes = batch.patients.map((p) => p.code);
  const expected = {
    bars: batch.segments.length,
    flagged: batch.segments.filter((s) => s.flagged).length,
    markupCode: codes.find((c) => c.startsWith('</script>')),
  };
  const dense = codes.length > 250;
  const zoom = dense ? [100, 150] : null;

  const opened = await openPage(opt, work, page, steps(zoom));
  const { summary } = opened;

  const failures = [];
  const check = checker(failures, `${patients} patients`);
  check(saved && saved.text === `File salvato correttamente:\n${page}`, 'the "Export Completo" message');
  check(summary.svgs > 0, 'plotly drew the chart (svg.main-svg)');
  check(summary.bars === expected.bars, `one bar per segment: ${summary.bars} of ${expected.bars}`);
  // A few hundred flags are annotations; more are drawn as text points.
  const flags = summary.annotations.length ? summary.annotations : summary.textpoints;
  check(flags.length === expected.flagged && flags.every((a) => a === 'X'),
    `one "X" per flagged segment: ${flags.length} of ${expected.flagged}`);
  check(JSON.stringify(summary.legend) ===
    JSON.stringify(['Curva Arruolamento', 'Ultima Somministrazione', 'Delta Giorni']),
    `legend entries: ${JSON.stringify(summary.legend)}`);
  if (!dense) {
    check(JSON.stringify(summary.ticks) === JSON.stringify(codes), `one tick per patient: ${summary.ticks.length}`);
    check(expected.markupCode && summary.ticks.includes(expected.markupCode), 'the markup code shown as text');
  } else {
    check(summary.ticks.length > 0 && summary.ticks.length <= 250, `an even subset of labels: ${summary.ticks.length}`);
    check(JSON.stringify(summary.zoomedTicks) === JSON.stringify(codes.slice(100, 151)),
      `every label once zoomed in: ${(summary.zoomedTicks || []).length}`);
  }
  check(summary.images === 0, 'no element injected from a code');
  check(summary.title === 'Curva Arruolamento Interattiva', `page title: ${summary.title}`);
  checkQuiet(check, opened);
  if (!failures.length)
    console.log(`OK: ${patients} patients, ${summary.bars} bars, ${flags.length} flags, ${summary.ticks.length} labels`);
  return failures;
}

runCheck(['batch', 'fixture'], 'orva-browser-', async (opt, work) => {
  const failures = [];
  for (const patients of [40, 600]) failures.push(...await checkPage(opt, work, patients));
  return failures;
});
