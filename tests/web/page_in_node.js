// SPDX-License-Identifier: GPL-3.0-or-later
// page_in_node.js: cadenzo.html's own program and PC side, run under node with a page of
// our own, for the tests and benchmarks that need no browser.
//   node page_in_node.js PAGE frames SEED FRAMES   "frame N HASH LOCKS" for each shown frame
//   node page_in_node.js PAGE keys SEED SCRIPT DIR  runs a key script; downloads go to DIR,
//                                                    the final data-state to standard output
//   node page_in_node.js PAGE time SEED SCRIPT      the milliseconds from running to the script's end
'use strict';
const fs = require('fs');
const path = require('path');

function loadPage(file) {
  const html = fs.readFileSync(file, 'utf8');
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  const program = scripts.find((s) => s.includes('createCadenzo'));
  if (!program) throw new Error(file + ' has no program in it');
  // The page's script: the module's factory, then the PC side (which stops short of the DOM).
  const run = new Function('module', 'exports', 'require', '__filename', '__dirname',
                           program + '\nreturn createCadenzo;');
  const createCadenzo = run(undefined, undefined, require, file, path.dirname(file));
  return {createCadenzo, PcSide: globalThis.CadenzoPcSide};
}

function hex(n, width) { return n.toString(16).toUpperCase().padStart(width, '0'); }

function main() {
  const [file, mode, seed, arg, dir] = process.argv.slice(2);
  const {createCadenzo, PcSide} = loadPage(file);
  const settings = {seed, fps: '0', keys: null};
  let frames = 0;
  const out = [];
  const env = {
    setting: (name) => settings[name] ?? null,
    present() {},
    bell() {},
    toggleFullscreen() {},
    save() {},
    state() {},
    frame: null,
  };
  if (mode === 'frames') {
    const wanted = Number(arg);
    env.frame = (hash, locks) => {
      out.push('frame ' + ++frames + ' ' + hex(hash, 8) + ' ' + hex(locks, 2));
      if (frames === wanted) {
        // (The PC would keep the event loop too busy for an asynchronous write.)
        fs.writeSync(1, out.join('\n') + '\n');
        process.exit(0);
      }
    };
  } else if (mode === 'keys') {
    settings.keys = arg;
    const saves = [];
    env.save = (name, blob) => saves.push(blob.then(async (b) => fs.writeFileSync(path.join(dir, name), Buffer.from(await b.arrayBuffer()))));
    env.state = (state) => {
      if (state === 'running') return;
      Promise.all(saves).then(() => {
        fs.writeSync(1, state + '\n');
        process.exit(0);
      });
    };
  } else if (mode === 'time') {
    settings.keys = arg;
    let started = 0;
    env.state = (state) => {
      if (state === 'running') started = performance.now();
      else {
        fs.writeSync(1, (performance.now() - started).toFixed(2) + '\n');
        process.exit(0);
      }
    };
  } else {
    throw new Error('mode: frames, keys or time');
  }
  createCadenzo({page: new PcSide(env)});
}

main();
