#!/usr/bin/env node
// Writes enrolment pages of generated workbooks with orva-batch, opens them
// in headless Chromium with the network off, and checks that plotly drew the
// chart: the SVG exists, one bar per segment, one "X" per flagged segment,
// the three legend entries, the patient labels (the markup-laden code shown
// as text; on a dense axis an even subset, and every label once zoomed in),
// no console error or uncaught exception, and no request leaving the machine.
//
// Chromium is driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe), so nothing but Node's standard library is needed.
//
// usage: node check_enrolment_page.js --batch ORVA_BATCH --fixture MAKE_WORKBOOK --chromium CHROMIUM
// Exit 0: passed; 1: failed; 77: Chromium is missing (ctest reports a skip).
'use strict';

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const SKIP = 77;
const TIMEOUT_MS = 90000;

function options() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['batch', 'fixture', 'chromium'])
    if (!out[k]) throw new Error(`missing --${k}`);
  return out;
}

function isExecutable(p) {
  try {
    fs.accessSync(p, fs.constants.X_OK);
    return true;
  } catch (e) {
    return false;
  }
}

// A DevTools protocol connection over Chromium's pipe: messages are JSON
// texts ended by a NUL byte.
class Cdp {
  constructor(child) {
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    this.out = child.stdio[3];
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const msg = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.dispatch(msg);
      }
    });
  }
  dispatch(msg) {
    if (msg.id && this.pending.has(msg.id)) {
      const { resolve, reject, method } = this.pending.get(msg.id);
      this.pending.delete(msg.id);
      if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
      else resolve(msg.result);
      return;
    }
    for (const l of this.listeners) l(msg);
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.out.write(JSON.stringify(msg) + '\0');
    });
  }
  on(listener) {
    this.listeners.push(listener);
  }
  waitFor(method, sessionId) {
    return new Promise((resolve) => {
      const l = (msg) => {
        if (msg.method === method && msg.sessionId === sessionId) {
          this.listeners.splice(this.listeners.indexOf(l), 1);
          resolve(msg.params);
        }
      };
      this.on(l);
    });
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function inspectPage(chromium, pageFile, profileDir, zoom) {
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-extensions', '--mute-audio',
    // The network is off: no name resolves, and the page is also emulated offline below.
    '--host-resolver-rules=MAP * ~NOTFOUND',
    `--user-data-dir=${profileDir}`, '--remote-debugging-pipe',
  ];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const child = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d.toString(); });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const cdp = new Cdp(child);

  const problems = [];
  const outside = [];
  try {
    const { targetId } = await cdp.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
    cdp.on((msg) => {
      if (msg.sessionId !== sessionId) return;
      const p = msg.params || {};
      if (msg.method === 'Runtime.consoleAPICalled' && (p.type === 'error' || p.type === 'assert'))
        problems.push(`console.${p.type}: ${(p.args || []).map((a) => a.value ?? a.description).join(' ')}`);
      else if (msg.method === 'Runtime.exceptionThrown')
        problems.push(`exception: ${p.exceptionDetails.exception?.description ?? p.exceptionDetails.text}`);
      else if (msg.method === 'Log.entryAdded' && p.entry.level === 'error')
        problems.push(`log: ${p.entry.text} ${p.entry.url ?? ''}`);
      else if (msg.method === 'Network.requestWillBeSent' && !/^(file|data|blob|about):/.test(p.request.url))
        outside.push(p.request.url);
    });
    for (const m of ['Runtime.enable', 'Log.enable', 'Page.enable', 'Network.enable'])
      await cdp.send(m, {}, sessionId);
    await cdp.send('Network.emulateNetworkConditions',
      { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 }, sessionId);

    const loaded = cdp.waitFor('Page.loadEventFired', sessionId);
    await cdp.send('Page.navigate', { url: pathToFileURL(pageFile).href }, sessionId);
    await loaded;

    const evaluate = async (expression) => {
      const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true }, sessionId);
      if (r.exceptionDetails) throw new Error(`evaluate: ${r.exceptionDetails.text}`);
      return r.result.value;
    };
    let svgs = 0;
    for (let i = 0; i < 200 && svgs === 0; ++i) {
      svgs = await evaluate("document.querySelectorAll('svg.main-svg').length");
      if (svgs === 0) await sleep(100);
    }
    await sleep(300);  // late errors from the first draw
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
    if (zoom) {
      // Zoom onto a few patients: every one of them gets its label back.
      await evaluate(`Plotly.relayout(document.getElementById('orva-chart-0'), {'xaxis.range': [${zoom}]})`);
      let shown = 0;
      for (let i = 0; i < 100; ++i) {
        await sleep(100);
        shown = await evaluate("document.querySelectorAll('.xtick text').length");
        if (shown !== summary.ticks.length) break;
      }
      summary.zoomedTicks = await evaluate("Array.from(document.querySelectorAll('.xtick text')).map((t) => t.textContent)");
    }
    await cdp.send('Browser.close').catch(() => {});
    return { summary, problems, outside };
  } finally {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    if (process.env.ORVA_BROWSER_DEBUG) process.stderr.write(stderr);
  }
}

// Writes the page of a generated workbook of `patients` patients and opens
// it; returns the failures found.
async function checkPage(opt, work, patients) {
  const workbook = path.join(work, `erogazioni-${patients}.xlsx`);
  const page = path.join(work, `curva-${patients}.html`);
  execFileSync(opt.fixture, [workbook, String(patients)], { stdio: 'inherit' });
  const batch = JSON.parse(execFileSync(opt.batch, ['enrolment', workbook, '--html', page, '--json'],
    { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' }, maxBuffer: 256 << 20 }));
  const saved = batch.messages.find((m) => m.title === 'Export Completo');
  const codes = batch.patients.map((p) => p.code);
  const expected = {
    bars: batch.segments.length,
    flagged: batch.segments.filter((s) => s.flagged).length,
    markupCode: codes.find((c) => c.startsWith('</script>')),
  };
  const dense = codes.length > 250;
  const zoom = dense ? [100, 150] : null;

  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const { summary, problems, outside } = await Promise.race([
    inspectPage(opt.chromium, page, profile, zoom),
    sleep(TIMEOUT_MS).then(() => { throw new Error('timed out'); }),
  ]);

  const failures = [];
  const check = (ok, what) => { if (!ok) failures.push(`${patients} patients: ${what}`); };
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
  check(problems.length === 0, `no console errors: ${problems.join('; ')}`);
  check(outside.length === 0, `no network requests: ${outside.join(', ')}`);
  if (!failures.length)
    console.log(`OK: ${patients} patients, ${summary.bars} bars, ${flags.length} flags, ${summary.ticks.length} labels`);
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
    for (const patients of [40, 600]) failures.push(...await checkPage(opt, work, patients));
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
