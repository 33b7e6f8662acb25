#!/usr/bin/env node
// Writes drug-timeline pages of generated workbooks with orva-batch (by drug
// and by PDD), opens them in headless Chromium with the network off, and
// checks that plotly drew the chart: one bar per active period and interval,
// the legend entries in order of their first bar with the enrolment curve,
// the hover text of a bar, the patient labels (the markup-laden code and drug
// id shown as text; on a dense axis an even subset, and every label once
// zoomed in), no console error or uncaught exception, no request leaving the
// machine; the library's Italian locale: month names on the date axis and the
// toolbar's button titles.
//
// usage: node check_timeline_page.js --batch ORVA_BATCH --fixture MAKE_WORKBOOK --chromium CHROMIUM
// Exit 0: passed; 1: failed; 77: Chromium is missing (ctest reports a skip).
'use strict';

const path = require('path');
const {
  checkQuiet, checker, makeWorkbook, openPage, runBatch, runCheck, zoomedTicks,
} = require('./headless_page');

const TIMEOUT_MS = 120000;
const MARKUP_CODE = '</script><img src=x onerror=alert(1)>&amp;';

// The page's own summary after it was drawn; with `zoom`, the labels shown
// once the axis is zoomed to that range.
function steps(zoom) {
  return async (evaluate) => {
    const summary = await evaluate(`(() => {
      const gd = document.getElementById('orva-chart-0');
      const bars = gd.data.map((t, i) => t.type === 'bar' ? i : -1).filter((i) => i >= 0);
      return {
        svgs: document.querySelectorAll('svg.main-svg').length,
        bars: document.querySelectorAll('.barlayer .point').length,
        firstBarTrace: bars.length ? bars[0] : -1,
        legend: Array.from(document.querySelectorAll('.legend .legendtext')).map((t) => t.textContent),
        ticks: Array.from(document.querySelectorAll('.xtick text')).map((t) => t.textContent),
        images: document.querySelectorAll('img').length,
        title: document.title,
      };
    })()`);
    if (summary.firstBarTrace >= 0) {
      summary.hover = await evaluate(`(async () => {
        const gd = document.getElementById('orva-chart-0');
        Plotly.Fx.hover(gd, [{curveNumber: ${summary.firstBarTrace}, pointNumber: 0}]);
        await new Promise((r) => setTimeout(r, 200));
        const box = document.querySelector('.hoverlayer .hovertext');
        if (!box) return null;
        const lines = Array.from(box.querySelectorAll('tspan.line')).map((t) => t.textContent);
        return lines.length ? lines.join('|') : box.textContent;
      })()`);
    }
    if (zoom) summary.zoomedTicks = await zoomedTicks(evaluate, zoom, summary.ticks);
    // A known span of the date axis, so the months shown do not depend on the generated dates.
    summary.monthTicks = await evaluate(`(async () => {
      const gd = document.getElementById('orva-chart-0');
      await Plotly.relayout(gd, {'yaxis.range': ['2024-01-01', '2024-12-31']});
      await new Promise((r) => setTimeout(r, 200));
      return Array.from(document.querySelectorAll('.ytick text')).map((t) => t.textContent);
    })()`);
    summary.toolbar = await evaluate(
        'Array.from(document.querySelectorAll(\'.modebar-btn\')).map((b) => b.getAttribute(\'data-title\'))');
    return summary;
  };
}

async function checkPage(opt, work, patients, pdd) {
  const workbook = path.join(work, `timeline-${patients}.xlsx`);
  const page = path.join(work, `timeline-${patients}${pdd ? '-pdd' : ''}.html`);
  makeWorkbook(opt, workbook, patients);
  const args = ['timeline', workbook, '--html', page, '--json', '--label', '<i>X&Y</i>=<b>Etichetta & co</b>'];
  if (pdd) args.push('--pdd');
  const batch = runBatch(opt, args);
  const failures = [];
  const label = `${patients} patients${pdd ? ' by PDD' : ''}`;
  const check = checker(failures, label);
  check(batch.page, 'the page was written');
  if (!batch.page) return failures;
  const saved = batch.messages.find((m) => m.title === 'Export Completo');
  check(saved && saved.text === `File salvato correttamente:\n${page}`, 'the "Export Completo" message');

  const codes = batch.page.xaxis.ticktext;
  const legend = batch.page.bars.filter((b) => b.showlegend).map((b) => b.name).concat(['Curva Arruolamento']);
  const dense = codes.length > 250;
  const zoom = dense ? [100, 150] : null;

  // Thousands of patients take a while to draw.
  const opened = await openPage(opt, work, page, steps(zoom), { timeoutMs: TIMEOUT_MS, drawWithinMs: TIMEOUT_MS });
  const { summary, drawMs } = opened;

  check(summary.svgs > 0, 'plotly drew the chart (svg.main-svg)');
  check(summary.bars === batch.page.bars.length, `one bar per active period and interval: ${summary.bars} of ${batch.page.bars.length}`);
  check(JSON.stringify(summary.legend) === JSON.stringify(legend),
    `legend entries: ${JSON.stringify(summary.legend)} (expected ${JSON.stringify(legend)})`);
  check(pdd ? legend.every((n) => n.startsWith('PDD: ') || n === 'Curva Arruolamento')
            : legend.includes('<b>Etichetta & co</b>'), 'legend names by drug label or by PDD');
  const hover = summary.hover || '';
  check(/^Paziente: .+\|Farmaco: .+\|Inizio: \d\d-\d\d-\d{4}\|Fine: \d\d-\d\d-\d{4}\|Durata: \d+ gg\|Auto-Estensione: (Sì|No)$/.test(hover),
    `the hover text of a bar: ${hover}`);
  if (!dense) {
    check(JSON.stringify(summary.ticks) === JSON.stringify(codes), `one tick per patient: ${summary.ticks.length}`);
    check(summary.ticks.includes(MARKUP_CODE), 'the markup code shown as text');
  } else {
    check(summary.ticks.length > 0 && summary.ticks.length <= 250, `an even subset of labels: ${summary.ticks.length}`);
    check(JSON.stringify(summary.zoomedTicks) === JSON.stringify(codes.slice(100, 151)),
      `every label once zoomed in: ${(summary.zoomedTicks || []).length}`);
  }
  check(summary.images === 0, 'no element injected from a code or a label');
  const months = summary.monthTicks.join(' ');
  check(
      /\b(Gen|Mag|Giu|Lug|Ago|Set|Ott|Dic)\b/.test(months) &&
          !/\b(Jan|May|Jun|Jul|Aug|Sep|Oct|Dec)\b/.test(months),
      `Italian month names on the date axis: ${months}`);
  check(
      summary.toolbar.includes('Ingrandisci') && !summary.toolbar.includes('Zoom in'),
      `Italian toolbar titles: ${JSON.stringify(summary.toolbar)}`);
  check(summary.title === 'Timeline Interattiva dei Trattamenti', `page title: ${summary.title}`);
  checkQuiet(check, opened);
  if (!failures.length)
    console.log(`OK: ${label}, ${summary.bars} bars, ${summary.legend.length} legend entries, ` +
      `${summary.ticks.length} labels, drawn in ${drawMs} ms`);
  return failures;
}

runCheck(['batch', 'fixture'], 'orva-browser-', async (opt, work) => {
  const failures = [];
  failures.push(...await checkPage(opt, work, 40, false));
  failures.push(...await checkPage(opt, work, 600, true));
  // The scale an analyst meets: thousands of patients side by side.
  failures.push(...await checkPage(opt, work, 5000, false));
  return failures;
});
