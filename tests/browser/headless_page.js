// Opens a local page in headless Chromium with the network off, waits for plotly's first drawing
// and gives back what an expression evaluated in the page returns, with every console error,
// uncaught exception and request that tried to leave the machine.
//
// Chromium is driven through the DevTools protocol over a pipe (--remote-debugging-pipe), so
// nothing but Node's standard library is needed.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const { pathToFileURL } = require('url');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function isExecutable(p) {
  try {
    fs.accessSync(p, fs.constants.X_OK);
    return true;
  } catch (e) {
    return false;
  }
}

// A DevTools protocol connection over Chromium's pipe: messages are JSON texts ended by a NUL byte.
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

// Opens `pageFile` with its own profile in `profileDir`; once plotly has drawn (an svg.main-svg),
// evaluates `expression` and returns {summary, problems, outside}.
async function inspectPage(chromium, pageFile, profileDir, expression) {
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

    const evaluate = async (expr) => {
      const r = await cdp.send('Runtime.evaluate', { expression: expr, returnByValue: true }, sessionId);
      if (r.exceptionDetails) throw new Error(`evaluate: ${r.exceptionDetails.text}`);
      return r.result.value;
    };
    let svgs = 0;
    for (let i = 0; i < 200 && svgs === 0; ++i) {
      svgs = await evaluate("document.querySelectorAll('svg.main-svg').length");
      if (svgs === 0) await sleep(100);
    }
    await sleep(300);  // late errors from the first draw
    const summary = await evaluate(expression);
    await cdp.send('Browser.close').catch(() => {});
    return { summary, problems, outside };
  } finally {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    if (process.env.ORVA_BROWSER_DEBUG) process.stderr.write(stderr);
  }
}

module.exports = { inspectPage, isExecutable, sleep };
