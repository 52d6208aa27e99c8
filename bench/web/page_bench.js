// SPDX-License-Identifier: GPL-3.0-or-later
// page_bench.js: the browser page's speed goals, printed as ratios to their goals and to
// the native build measured in the same run:
//   the page's size (goal at most 512 KB, the demo disc's maker included);
//   navigation to the first frame in headless Chromium, opened from disk (goal 150 ms);
//   the title card's frame compute time, 20,000 unpaced frames from the system's start to
//   the script's end, against the whole Linux cadenzo headless run (goal at most 3x), in
//   Chromium and under node.
//   node page_bench.js PAGE LINUX_CADENZO
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {Browser} = require('../../tests/web/cdp.js');

const [page, linuxCadenzo] = process.argv.slice(2).map((a) => path.resolve(a));
const FRAMES = 20000, RUNS = 7;
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (t) => t.toFixed(1) + ' ms';
const seconds = (f) => { const t = process.hrtime.bigint(); f(); return Number(process.hrtime.bigint() - t) / 1e6; };

async function main() {
  const bytes = fs.statSync(page).size;
  console.log(`page size: ${(bytes / 1024).toFixed(0)} KB, ${(bytes / (512 * 1024)).toFixed(2)} of the 512 KB goal`);

  const browser = await Browser.start();
  const firstFrames = [], chromiumRuns = [];
  for (let i = 0; i < RUNS; i++) {
    const tab = await browser.newPage({beforeLoad:
      'window.cadenzoFrameLog = []; window.cadenzoFrameLog.push = function (...a) {' +
      ' if (window.cadenzoFirstFrame === undefined) window.cadenzoFirstFrame = performance.now();' +
      ' return Array.prototype.push.apply(this, a); };'});
    await tab.navigate('file://' + page + '?seed=1');
    await tab.waitFor('window.cadenzoFirstFrame !== undefined', 20, 'the first frame');
    firstFrames.push(await tab.evaluate('window.cadenzoFirstFrame'));
    await browser.send('Target.closeTarget', {targetId: tab.targetId});
    // From data-state running (the system starts) to halted (the script is used up).
    const run = await browser.newPage({beforeLoad:
      'new MutationObserver(() => { const s = document.getElementById("cadenzo").dataset.state;' +
      ' if (s === "running") window.cadenzoStarted = performance.now();' +
      ' if (s === "halted") window.cadenzoHalted = performance.now(); })' +
      '.observe(document, {subtree: true, attributes: true, attributeFilter: ["data-state"]});'});
    await run.navigate('file://' + page + `?seed=1&fps=0&keys=%7Bwait%20${FRAMES}%7D`);
    await run.waitForState('halted', 120);
    chromiumRuns.push(await run.evaluate('window.cadenzoHalted - window.cadenzoStarted'));
    await browser.send('Target.closeTarget', {targetId: run.targetId});
  }
  await browser.close();
  const first = median(firstFrames);
  console.log(`navigation to the first frame: ${ms(first)} (median of ${RUNS}), ${(first / 150).toFixed(2)} of the 150 ms goal`);

  const native = median(Array.from({length: RUNS}, () => seconds(() =>
    execFileSync(linuxCadenzo, ['--display=none', '--seed', '1', '--fps', '0', '--keys', `{wait ${FRAMES}}`])))) ;
  const node = median(Array.from({length: RUNS}, () => Number(
    execFileSync(process.execPath, ['--no-experimental-fetch', path.join(__dirname, '../../tests/web/page_in_node.js'),
                                    page, 'time', '1', `{wait ${FRAMES}}`]).toString())));
  const chromium = median(chromiumRuns);
  console.log(`${FRAMES} frames: Linux ${ms(native)} (the whole process), Chromium ${ms(chromium)}, node ${ms(node)}`);
  console.log(`frame compute against native: Chromium ${(chromium / native).toFixed(2)}x, node ${(node / native).toFixed(2)}x (goal at most 3x)`);
}

main().then(() => process.exit(0), (e) => { console.error(e.stack || e); process.exit(1); });
