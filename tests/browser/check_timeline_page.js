#!/usr/bin/env node
// Writes drug-timeline pages of generated workbooks with orva-batch (by drug
// and by PDD), opens them in headless Chromium with the network off, and
// checks that plotly drew the chart: one bar per active period and interval,
// the legend entries in order of their first bar with the enrolment curve,
// the hover text of a bar, the patient labels (the markup-laden code and drug
// id shown as text; on a dense axis an even subset, and every label once
// zoomed in), no console error or uncaught exception, no request leaving the
// machine.
//
// usage: node check_timeline_page.js --batch ORVA_BATCH --fixture MAKE_WORKBOOK --chromium CHROMIUM
// Exit 0: passed; 1: failed; 77: Chromium is missing (ctest reports a skip).
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { inspectPage, isExecutable, sleep } = require('./page_inspector');

const SKIP = 77;
const TIMEOUT_MS = 120000;
const MARKUP_CODE = '</script><img src=x onerror=alert(1)>&amp;';

function options() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['batch', 'fixture', 'chromium'])
    if (!out[k]) throw new Error(`missing --${k}`);
  return out;
}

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
    if (zoom) {
      await evaluate(`Plotly.relayout(document.getElementById('orva-chart-0'), {'xaxis.range': [${zoom}]}).then(() => 0)`);
      let shown = 0;
      for (let i = 0; i < 100; ++i) {
        await sleep(100);
        shown = await evaluate("document.querySelectorAll('.xtick text').length");
        if (shown !== summary.ticks.length) break;
      }
      summary.zoomedTicks = await evaluate("Array.from(document.querySelectorAll('.xtick text')).map((t) => t.textContent)");
    }
    return summary;
  };
}

async function checkPage(opt, work, patients, pdd) {
  const workbook = path.join(work, `timeline-${patients}.xlsx`);
  const page = path.join(work, `timeline-${patients}${pdd ? '-pdd' : ''}.html`);
  execFileSync(opt.fixture, [workbook, String(patients)], { stdio: 'inherit' });
  const args = ['timeline', workbook, '--html', page, '--json', '--label', '<i>X&Y</i>=<b>Etichetta & co</b>'];
  if (pdd) args.push('--pdd');
  const batch = JSON.parse(execFileSync(opt.batch, args,
    { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' }, maxBuffer: 512 << 20 }));
  const failures = [];
  const label = `${patients} patients${pdd ? ' by PDD' : ''}`;
  const check = (ok, what) => { if (!ok) failures.push(`${label}: ${what}`); };
  check(batch.page, 'the page was written');
  if (!batch.page) return failures;
  const saved = batch.messages.find((m) => m.title === 'Export Completo');
  check(saved && saved.text === `File salvato correttamente:\n${page}`, 'the "Export Completo" message');

  const codes = batch.page.xaxis.ticktext;
  const legend = batch.page.bars.filter((b) => b.showlegend).map((b) => b.name).concat(['Curva Arruolamento']);
  const dense = codes.length > 250;
  const zoom = dense ? [100, 150] : null;

  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const { summary, problems, outside, drawMs } = await Promise.race([
    inspectPage(opt.chromium, page, profile, steps(zoom)),
    sleep(TIMEOUT_MS).then(() => { throw new Error('timed out'); }),
  ]);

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
  check(summary.title === 'Timeline Interattiva dei Trattamenti', `page title: ${summary.title}`);
  check(problems.length === 0, `no console errors: ${problems.join('; ')}`);
  check(outside.length === 0, `no network requests: ${outside.join(', ')}`);
  if (!failures.length)
    console.log(`OK: ${label}, ${summary.bars} bars, ${summary.legend.length} legend entries, ` +
      `${summary.ticks.length} labels, drawn in ${drawMs} ms`);
  return failures;
}

async function main() {
  const opt = options();
  if (!isExecutable(opt.chromium)) {
    console.log(`SKIP: no Chromium at ${opt.chromium}`);
    return SKIP;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orva-browser-'));
  try {
    const failures = [];
    failures.push(...await checkPage(opt, work, 40, false));
    failures.push(...await checkPage(opt, work, 600, true));
    // The scale an analyst meets: thousands of patients side by side.
    failures.push(...await checkPage(opt, work, 5000, false));
    if (failures.length) {
      console.error('FAILED:\n  ' + failures.join('\n  '));
      return 1;
    }
    return 0;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().then((code) => process.exit(code), (e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
