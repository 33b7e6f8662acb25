#!/usr/bin/env node
// Writes the HTML reports of both pharmacovigilance tools with orva-batch (severity and adr, on
// CSV files written here, with hostile texts in them), opens each page in headless Chromium with
// the network off, and checks that it is a plain table page: the table and its rows present, the
// row colours applied, the hostile texts shown as text (no element or script came out of them),
// the coloured spans of the protocol page, no script at all, no console error or exception, and
// no request leaving the machine.
//
// Chromium is driven through the DevTools protocol over a pipe (--remote-debugging-pipe), so
// nothing but Node's standard library is needed.
//
// usage: node check_pv_pages.js --batch ORVA_BATCH --chromium CHROMIUM
// Exit 0: passed; 1: failed; 77: Chromium is missing (ctest reports a skip).
'use strict';

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const SKIP = 77;
const TIMEOUT_MS = 90000;
const HOSTILE = '<script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2"> & "quoted"';
const FORMULA = '=HYPERLINK("http://example.invalid","clic")';

function options() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['batch', 'chromium']) if (!out[k]) throw new Error(`missing --${k}`);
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

// A DevTools protocol connection over Chromium's pipe: JSON messages ended by a NUL byte.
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
        if (msg.id && this.pending.has(msg.id)) {
          const { resolve, reject, method } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
          else resolve(msg.result);
        } else {
          for (const l of this.listeners) l(msg);
        }
      }
    });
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
  waitFor(method, sessionId) {
    return new Promise((resolve) => {
      const l = (msg) => {
        if (msg.method === method && msg.sessionId === sessionId) {
          this.listeners.splice(this.listeners.indexOf(l), 1);
          resolve(msg.params);
        }
      };
      this.listeners.push(l);
    });
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Opens `pageFile` offline and returns what `expression` evaluates to, with the problems seen.
async function inspectPage(chromium, pageFile, profileDir, expression) {
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-extensions', '--mute-audio', '--host-resolver-rules=MAP * ~NOTFOUND',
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
    cdp.listeners.push((msg) => {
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
    for (const m of ['Runtime.enable', 'Log.enable', 'Page.enable', 'Network.enable']) await cdp.send(m, {}, sessionId);
    await cdp.send('Network.emulateNetworkConditions',
      { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 }, sessionId);
    const loaded = cdp.waitFor('Page.loadEventFired', sessionId);
    await cdp.send('Page.navigate', { url: pathToFileURL(pageFile).href }, sessionId);
    await loaded;
    await sleep(300);  // anything that would run late
    const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true }, sessionId);
    if (r.exceptionDetails) throw new Error(`evaluate: ${r.exceptionDetails.text}`);
    await cdp.send('Browser.close').catch(() => {});
    return { summary: r.result.value, problems, outside };
  } finally {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    if (process.env.ORVA_BROWSER_DEBUG) process.stderr.write(stderr);
  }
}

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

async function openReport(opt, work, page) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  return Promise.race([
    inspectPage(opt.chromium, page, profile, SUMMARY),
    sleep(TIMEOUT_MS).then(() => { throw new Error('timed out'); }),
  ]);
}

function runBatch(opt, args) {
  return JSON.parse(execFileSync(opt.batch, [...args, '--json'],
    { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' }, maxBuffer: 64 << 20 }));
}

async function checkSeverity(opt, work, failures) {
  const file = path.join(work, 'gravita.csv');
  const lines = ['ADR (PT),Gravi,Grand Total'];
  for (let i = 1; i <= 20; ++i) lines.push(`Reazione ${String(i).padStart(2, '0')},${i},${100 - i}`);
  lines.push(`${csvField(HOSTILE)},,50`, `${csvField(FORMULA)},1,49`, 'Grand Total,,2000');
  fs.writeFileSync(file, lines.join('\n') + '\n');
  const page = path.join(work, 'gravita.html');
  // "Reazione 0" in field 1 colours ranked rows; the global filter is off, so the hostile and
  // formula rows (ranked below 15) come back only through the search of field 2.
  runBatch(opt, ['severity', file, '--search1', 'reazione 0', '--search2', 'window', '--html', page]);
  const { summary, problems, outside } = await openReport(opt, work, page);
  const check = (ok, what) => { if (!ok) failures.push(`severity page: ${what}`); };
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
  check(problems.length === 0, `no console errors: ${problems.join('; ')}`);
  check(outside.length === 0, `no network requests: ${outside.join(', ')}`);
}

async function checkProtocol(opt, work, failures) {
  const file = path.join(work, 'protocollo.csv');
  const lines = ['Rete Nazionale di Farmacovigilanza', '', 'Periodo,2024', '"nota', 'aperta"',
    'Codice RNF,Data inserimento,Tipo segnalazione,Età,Sesso,Reazione avversa,Farmaco,Decesso',
    `R1,05/03/2024,Spontanea,67,M,${csvField('Nausea (G) 01/02/2024\nVomito')},${csvField('(S) A&B <i>x</i>\n(C) PARACETAMOLO')},No`,
    `R2,10/03/2024,${csvField(FORMULA)},45,F,${csvField(HOSTILE)},(C) ASPIRINA,No`];
  fs.writeFileSync(file, lines.join('\r\n') + '\r\n');
  const page = path.join(work, 'protocollo.html');
  const batch = runBatch(opt, ['adr', file, '--html', page]);
  const { summary, problems, outside } = await openReport(opt, work, page);
  const check = (ok, what) => { if (!ok) failures.push(`protocol page: ${what}`); };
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
  check(problems.length === 0, `no console errors: ${problems.join('; ')}`);
  check(outside.length === 0, `no network requests: ${outside.join(', ')}`);
}

async function main() {
  const opt = options();
  if (!isExecutable(opt.chromium)) {
    console.log(`SKIP: no Chromium at ${opt.chromium}`);
    return SKIP;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orva-pv-browser-'));
  try {
    const failures = [];
    await checkSeverity(opt, work, failures);
    await checkProtocol(opt, work, failures);
    if (failures.length) {
      console.error('FAILED:\n  ' + failures.join('\n  '));
      return 1;
    }
    console.log('OK: severity and protocol pages');
    return 0;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().then((code) => process.exit(code), (e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
