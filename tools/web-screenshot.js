// SPDX-License-Identifier: GPL-3.0-or-later
// web-screenshot.js: the README's picture of the page, taken by headless Chromium: the
// title card at frame 120 of seed 7, at 4:3 with its strip, in an 800x680 window.
//   node tools/web-screenshot.js build/web/cadenzo.html docs/web.png
'use strict';
const fs = require('fs');
const path = require('path');
const {Browser} = require('../tests/web/cdp.js');

(async () => {
  const [page, out] = process.argv.slice(2);
  const browser = await Browser.start({args: ['--window-size=800,680', '--hide-scrollbars']});
  const tab = await browser.newPage();
  await tab.send('Emulation.setDeviceMetricsOverride', {width: 800, height: 680, deviceScaleFactor: 1, mobile: false});
  await tab.navigate('file://' + path.resolve(page) + '?seed=7&keys=%7Bwait%20120%7D');
  await tab.waitForState('halted', 30);
  const {data} = await tab.send('Page.captureScreenshot', {format: 'png'});
  fs.writeFileSync(out, Buffer.from(data, 'base64'));
  await browser.close();
})().catch((e) => { console.error(e.stack || e); process.exit(1); });
