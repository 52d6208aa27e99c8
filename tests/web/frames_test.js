// SPDX-License-Identifier: GPL-3.0-or-later
// frames_test.js: every shown title frame of cadenzo.html, by its plane hash and lock bits,
// equals the Linux PC's (host_frames) for the same seed, under node or in headless Chromium.
//   node frames_test.js PAGE HOST_FRAMES node|chromium FRAMES SEED...
'use strict';
const {execFileSync} = require('child_process');
const path = require('path');
const {Browser} = require('./cdp.js');
const {runRows, finish} = require('./rows.js');

const [page, hostFrames, where, frameCount, ...seeds] = process.argv.slice(2);
const frames = Number(frameCount);

function hex(n, width) { return n.toString(16).toUpperCase().padStart(width, '0'); }

function compare(linux, web) {
  const problems = [];
  if (web.length < frames) problems.push(`the page showed ${web.length} frames, not ${frames}`);
  let differing = 0;
  for (let i = 0; i < Math.min(frames, web.length); i++) {
    if (linux[i] === web[i]) continue;
    if (++differing <= 3) problems.push(`Linux: ${linux[i]}, page: ${web[i]}`);
  }
  if (differing) problems.push(`${differing} of ${frames} frames differ`);
  return problems;
}

async function main() {
  let browser = null;
  if (where === 'chromium') browser = await Browser.start();
  const rows = seeds.map((seed) => ({name: `seed ${seed}, ${frames} frames, ${where}`, seed}));
  const failed = await runRows('the title card\'s frames equal the Linux PC\'s', rows, async ({seed}) => {
    const linux = execFileSync(hostFrames, [seed, String(frames)], {maxBuffer: 1 << 28}).toString().trim().split('\n');
    let web;
    if (where === 'node') {
      web = execFileSync(process.execPath, ['--no-experimental-fetch', path.join(__dirname, 'page_in_node.js'), page, 'frames', seed, String(frames)],
                         {maxBuffer: 1 << 28}).toString().trim().split('\n');
    } else {
      const tab = await browser.newPage({beforeLoad: 'window.cadenzoFrameLog = [];'});
      await tab.navigate('file://' + path.resolve(page) + '?fps=0&seed=' + encodeURIComponent(seed));
      await tab.waitFor(`window.cadenzoFrameLog.length >= ${2 * frames}`, 120, `${frames} frames`);
      const log = await tab.evaluate(`window.cadenzoFrameLog.slice(0, ${2 * frames})`);
      await browser.send('Target.closeTarget', {targetId: tab.targetId});
      web = [];
      for (let i = 0; i < log.length; i += 2) web.push(`frame ${i / 2 + 1} ${hex(log[i], 8)} ${hex(log[i + 1], 2)}`);
    }
    return compare(linux, web);
  });
  if (browser) await browser.close();
  return failed;
}

finish(main());
