// SPDX-License-Identifier: GPL-3.0-or-later
// cdp.js: headless Chromium driven over the DevTools protocol through
// --remote-debugging-pipe (file descriptors 3 and 4): no network port at all.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class Browser {
  static async start(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenzo-chromium-'));
    const args = [
      '--headless=new', '--remote-debugging-pipe', '--no-sandbox', '--no-first-run',
      '--no-default-browser-check', '--disable-gpu', '--disable-extensions',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required', '--allow-file-access-from-files',
      '--user-data-dir=' + profile, ...(options.args || []), 'about:blank',
    ];
    const child = spawn(options.chromium || process.env.CHROMIUM || 'chromium', args,
                        {stdio: ['ignore', 'ignore', options.verbose ? 'inherit' : 'ignore', 'pipe', 'pipe']});
    const browser = new Browser(child, profile);
    await browser.send('Target.setDiscoverTargets', {discover: true});
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = false;
    let buffered = '';
    child.stdio[4].on('data', (data) => {
      buffered += data.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.dispatch(message);
      }
    });
    child.on('exit', () => {
      this.exited = true;
      for (const {reject} of this.pending.values()) reject(new Error('chromium has gone'));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(waiting.method + ': ' + message.error.message));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners.slice()) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      if (this.exited) return reject(new Error('chromium has gone'));
      this.pending.set(id, {resolve, reject, method});
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) {
    this.listeners.push(listener);
    return () => { this.listeners = this.listeners.filter((l) => l !== listener); };
  }

  async newPage(options = {}) {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    if (options.beforeLoad) await page.send('Page.addScriptToEvaluateOnNewDocument', {source: options.beforeLoad});
    if (options.downloads) {
      await this.send('Browser.setDownloadBehavior',
                      {behavior: 'allow', downloadPath: options.downloads, eventsEnabled: true});
    }
    return page;
  }

  async close() {
    if (!this.exited) {
      try { await this.send('Browser.close'); } catch (e) { /* gone already */ }
      await new Promise((resolve) => (this.exited ? resolve() : this.child.on('exit', resolve)));
    }
    fs.rmSync(this.profile, {recursive: true, force: true});
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    if (result.exceptionDetails) throw new Error('page: ' + (result.exceptionDetails.exception?.description || result.exceptionDetails.text));
    return result.result.value;
  }

  async navigate(url) {
    const loaded = new Promise((resolve) => {
      const off = this.browser.on((m) => {
        if (m.sessionId === this.sessionId && m.method === 'Page.loadEventFired') { off(); resolve(); }
      });
    });
    await this.send('Page.navigate', {url});
    await loaded;
  }

  // Polls `expression` until it is truthy, or fails at the deadline.
  async waitFor(expression, seconds = 60, what = expression) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  state() { return this.evaluate("document.getElementById('cadenzo').dataset.state"); }
  waitForState(states, seconds = 60) {
    const list = JSON.stringify([].concat(states));
    return this.waitFor(`${list}.includes(document.getElementById('cadenzo').dataset.state) && document.getElementById('cadenzo').dataset.state`,
                        seconds, 'data-state ' + list);
  }

  // After "Hit any key", which drops what was typed ahead of it: a key again and again
  // until the run is over.
  async pressUntilState(code, key, states, seconds = 20) {
    const deadline = Date.now() + seconds * 1000;
    const list = [].concat(states);
    for (;;) {
      const state = await this.state();
      if (list.includes(state)) return state;
      if (Date.now() > deadline) throw new Error('timed out pressing ' + code + ' for data-state ' + list.join('/'));
      await this.press(code, key);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  // A key as a person's keyboard sends it: keyDown (with its text) then keyUp.
  async press(code, key, modifiers = 0) {
    const text = key.length === 1 ? key : code === 'Enter' ? '\r' : undefined;
    const vk = virtualKey(code, key);
    await this.send('Input.dispatchKeyEvent',
                    {type: text ? 'keyDown' : 'rawKeyDown', code, key, text, unmodifiedText: text,
                     windowsVirtualKeyCode: vk, modifiers});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', code, key, windowsVirtualKeyCode: vk, modifiers});
  }
  async keyDown(code, key, modifiers = 0) {
    await this.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', code, key, windowsVirtualKeyCode: virtualKey(code, key), modifiers});
  }
  async keyUp(code, key, modifiers = 0) {
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', code, key, windowsVirtualKeyCode: virtualKey(code, key), modifiers});
  }
  // Characters typed on a US keyboard, one key each.
  async type(text) {
    for (const c of text) {
      const [code, shifted] = usKey(c);
      if (shifted) await this.keyDown('ShiftLeft', 'Shift', 8);
      await this.press(code, c, shifted ? 8 : 0);
      if (shifted) await this.keyUp('ShiftLeft', 'Shift');
    }
  }
}

const SHIFTED = {'!': '1', '@': '2', '#': '3', '$': '4', '%': '5', '^': '6', '&': '7', '*': '8', '(': '9', ')': '0',
                 '_': '-', '+': '=', '{': '[', '}': ']', '|': '\\', ':': ';', '"': "'", '<': ',', '>': '.', '?': '/', '~': '`'};
const PUNCTUATION = {'-': 'Minus', '=': 'Equal', '[': 'BracketLeft', ']': 'BracketRight', '\\': 'Backslash',
                     ';': 'Semicolon', "'": 'Quote', ',': 'Comma', '.': 'Period', '/': 'Slash', '`': 'Backquote', ' ': 'Space'};
function usKey(c) {
  if (c >= 'a' && c <= 'z') return ['Key' + c.toUpperCase(), false];
  if (c >= 'A' && c <= 'Z') return ['Key' + c, true];
  if (c >= '0' && c <= '9') return ['Digit' + c, false];
  if (PUNCTUATION[c]) return [PUNCTUATION[c], false];
  if (SHIFTED[c]) return [usKey(SHIFTED[c])[0], true];
  throw new Error('no US key types ' + JSON.stringify(c));
}
function virtualKey(code, key) {
  if (/^Key[A-Z]$/.test(code)) return code.charCodeAt(3);
  if (/^Digit[0-9]$/.test(code)) return code.charCodeAt(5);
  const named = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9, Space: 32, ShiftLeft: 16, ShiftRight: 16,
                 ControlLeft: 17, ControlRight: 17, AltLeft: 18, AltRight: 18, CapsLock: 20, Pause: 19,
                 ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Home: 36, End: 35, Insert: 45, Delete: 46,
                 Comma: 188, Period: 190, Minus: 189, Equal: 187, Slash: 191};
  return named[code] || 0;
}

module.exports = {Browser, Page, usKey};
