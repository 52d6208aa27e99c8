// SPDX-License-Identifier: GPL-3.0-or-later
// shots_test.js: a key script's {shot} and {text} downloads from cadenzo.html in headless
// Chromium equal the Linux headless run's files for the same seed and script: the
// pictures pixel for pixel, the text byte for byte; and every download of a script arrives.
//   node shots_test.js PAGE LINUX_CADENZO
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser} = require('./cdp.js');
const {readPng, differingPixels} = require('./png.js');
const {runRows, finish} = require('./rows.js');

const [page, linuxCadenzo] = process.argv.slice(2).map((a) => path.resolve(a));

const many = Array.from({length: 30}, (_, i) => `{shot s${String(i + 1).padStart(2, '0')}.png}`).join('');
const ROWS = [
  {name: 'title card, frames 1, 100 and 1000', seed: '1', keys: '{shot t1.png}{wait 99}{shot t100.png}{wait 900}{shot t1000.png}{text t1000.txt}'},
  {name: 'title card of another seed', seed: '7.25', keys: '{wait 300}{shot t300.png}'},
  {name: 'the menu', seed: '2', keys: 'x{wait 2}{shot menu.png}{text menu.txt}'},
  {name: 'Redo from start', seed: '3', keys: 'x"a" b{Enter}{wait 2}{shot redo.png}{text redo.txt}'},
  {name: 'a refused choice and back to the title card', seed: '4', keys: 'x7{Enter}{wait 5}{shot back.png}'},
  {name: 'letters typed after the lock cycler left Caps Lock on', seed: '1', keys: '{wait 61}xab{wait 2}{shot caps.png}{text caps.txt}'},
  {name: 'the index output, but for its Disc: line', seed: '6', keys: 'x1{Enter}{wait 30}{shot index.png}', discRow: true},
  {name: 'thirty downloads at once', seed: '5', keys: many + '{text last.txt}'},
];

function expectedFiles(keys) { return [...keys.matchAll(/\{(?:shot|text) ([^}]+)\}/g)].map((m) => m[1]); }

async function main() {
  const browser = await Browser.start();
  const failed = await runRows('{shot} and {text} equal the Linux headless run\'s', ROWS, async (row) => {
    const linuxDir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenzo-linux-'));
    const webDir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenzo-page-'));
    try {
      fs.mkdirSync(path.join(linuxDir, 'state'), {mode: 0o700});
      // The Disc: row is found by the Linux screen's own text.
      const keys = row.discRow ? row.keys + '{text rows.txt}' : row.keys;
      execFileSync(linuxCadenzo, ['--display=none', '--seed', row.seed, '--keys', keys],
                   {cwd: linuxDir, env: {...process.env, TRKPLAY_STATE_DIR: path.join(linuxDir, 'state')}});
      const discRow = row.discRow ? fs.readFileSync(path.join(linuxDir, 'rows.txt'), 'utf8').split('\n').findIndex((l) => l.startsWith('Disc: ')) : -1;
      const tab = await browser.newPage({downloads: webDir});
      const query = `?fps=0&seed=${encodeURIComponent(row.seed)}&keys=${encodeURIComponent(row.keys)}`;
      await tab.navigate('file://' + path.resolve(page) + query);
      const names = expectedFiles(row.keys);
      await tab.waitForState(['halted', 'ended', 'failed'], 60);
      const state = await tab.state();
      const problems = state === 'halted' ? [] : [`data-state is ${state}, not halted`];
      const deadline = Date.now() + 30000;
      const arrived = () => names.filter((n) => fs.existsSync(path.join(webDir, n)));
      while (arrived().length < names.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      await browser.send('Target.closeTarget', {targetId: tab.targetId});
      for (const name of names) {
        const linux = path.join(linuxDir, name), web = path.join(webDir, name);
        if (!fs.existsSync(web)) { problems.push(`${name} did not arrive`); continue; }
        if (name.endsWith('.png')) {
          const [a, b] = [readPng(linux), readPng(web)];
          // The page names the disc by its sheet alone: that text row is left out.
          if (discRow >= 0) for (const p of [a, b]) p.pixels.fill(0, discRow * 14 * p.width, (discRow + 1) * 14 * p.width);
          const d = differingPixels(a, b);
          if (d !== 0) problems.push(`${name}: ${typeof d === 'number' ? d + ' pixels differ' : d}`);
        } else if (!fs.readFileSync(linux).equals(fs.readFileSync(web))) {
          problems.push(`${name}: the text differs:\n${fs.readFileSync(web, 'utf8')}`);
        }
      }
      const extra = fs.readdirSync(webDir).filter((n) => !names.includes(n));
      if (extra.length) problems.push('unexpected downloads: ' + extra.join(', '));
      return problems;
    } finally {
      fs.rmSync(linuxDir, {recursive: true, force: true});
      fs.rmSync(webDir, {recursive: true, force: true});
    }
  });
  await browser.close();
  return failed;
}

finish(main());
