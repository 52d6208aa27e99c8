// SPDX-License-Identifier: GPL-3.0-or-later
// keys_test.js: the page typed at as a person types, with real key events
// (Input.dispatchKeyEvent) in headless Chromium: the menu's flows, the ends of a run and
// its restart, with #cadenzo's data-state and the screen's text checked at each step.
//   node keys_test.js PAGE
'use strict';
const path = require('path');
const {Browser} = require('./cdp.js');
const {runRows, finish} = require('./rows.js');

const [page] = process.argv.slice(2).map((a) => path.resolve(a));
const CTRL = 2, ALT = 1;

const screen = (tab) => tab.evaluate('window.cadenzoScreenText()');
const waitForText = (tab, text, seconds = 20) =>
  tab.waitFor(`window.cadenzoScreenText().includes(${JSON.stringify(text)})`, seconds, JSON.stringify(text) + ' on the screen');

async function open(browser, query, beforeLoad) {
  const tab = await browser.newPage({beforeLoad});
  await tab.navigate('file://' + path.resolve(page) + query);
  return tab;
}

async function ctrl(tab, code, key) {
  await tab.keyDown('ControlLeft', 'Control', CTRL);
  await tab.press(code, key, CTRL);
  await tab.keyUp('ControlLeft', 'Control');
}

const ROWS = [
  {name: 'a key opens the menu without a click, and 7 is refused back to the title card', async run(tab) {
    await tab.waitForState('running');
    await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
    await tab.press('KeyX', 'x');
    await waitForText(tab, 'Type in your choice (1-6):');
    await tab.type('7');
    await tab.press('Enter', 'Enter');
    await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
    return [];
  }},
  {name: 'Escape ends the run; a key starts it again and is not passed on', beforeLoad: 'window.cadenzoFrameLog = [];',
   async run(tab) {
    await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
    await tab.press('Escape', 'Escape');
    await tab.waitForState('ended');
    await waitForText(tab, 'CADENZO has ended');
    await tab.evaluate('window.cadenzoFrameLog.length = 0');
    await tab.press('KeyQ', 'q');
    await tab.waitForState('running');
    // Thirty title frames later the key would have opened the menu.
    await tab.waitFor('window.cadenzoFrameLog.length >= 60', 20, 'thirty frames after the restart');
    const text = await screen(tab);
    return text.includes('Type in your choice') ? ['the restarting key reached the new run'] : [];
  }},
  {name: 'a click starts an ended run again', async run(tab) {
    await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
    await tab.press('Escape', 'Escape');
    await tab.waitForState('ended');
    await tab.evaluate("document.getElementById('screen').click()");
    await tab.waitForState('running');
    return [];
  }},
  {name: 'Ctrl+C at the prompt: *Break*, the wait, then ended', async run(tab) {
    await tab.press('KeyX', 'x');
    await waitForText(tab, 'Type in your choice (1-6):');
    await tab.type('12');
    await ctrl(tab, 'KeyC', 'c');
    await waitForText(tab, 'Hit any key to return to system');
    const problems = [];
    if (!(await screen(tab)).includes('Type in your choice (1-6): 12*Break*')) problems.push('no "12*Break*" after the prompt');
    if ((await tab.state()) !== 'running') problems.push('data-state changed before the wait was over');
    await tab.pressUntilState('Space', ' ', 'ended');
    if (!(await screen(tab)).includes('*Break*')) problems.push('the ended screen does not say *Break*');
    return problems;
  }},
  {name: 'Ctrl+Break at the prompt ends the run the same way', async run(tab) {
    await tab.press('KeyX', 'x');
    await waitForText(tab, 'Type in your choice (1-6):');
    await ctrl(tab, 'Pause', 'Pause');
    await waitForText(tab, 'Hit any key to return to system');
    await tab.pressUntilState('Enter', 'Enter', 'ended');
    return [];
  }},
  {name: 'a command over 124 characters: the failure report, the wait, then failed', async run(tab) {
    await tab.press('KeyX', 'x');
    await waitForText(tab, 'Type in your choice (1-6):');
    await tab.type('3');
    await tab.press('Enter', 'Enter');
    await waitForText(tab, 'Track number:');
    await tab.type('1'.repeat(130));
    await tab.press('Enter', 'Enter');
    await waitForText(tab, 'Hit any key to return to system');
    const problems = [];
    if (!(await screen(tab)).includes('Illegal function call in module')) problems.push('no failure report on the screen');
    await tab.pressUntilState('KeyA', 'a', 'failed');
    if (!(await screen(tab)).includes('Illegal function call in module')) problems.push('the failed screen does not give the report');
    await tab.press('KeyA', 'a');
    await tab.waitForState('running');
    return problems;
  }},
  {name: 'a used-up key script halts on its picture', query: '?keys=x', async run(tab) {
    await tab.waitForState('halted');
    const text = await screen(tab);
    return text.includes('Type in your choice') ? [] : ['the halted page does not show the menu'];
  }},
  {name: 'a broken key script fails with its reason', query: '?keys=%7Bnope%7D', async run(tab) {
    await tab.waitForState('failed');
    const text = await screen(tab);
    return text.includes('unknown key {nope}') ? [] : ['no reason on the screen: ' + text.trim()];
  }},
  {name: 'a restart keeps the seed and runs no script', query: '?seed=5&keys=%7Bwait%2010%7D%7BEsc%7D',
   beforeLoad: 'window.cadenzoFrameLog = [];', async run(tab) {
    await tab.waitForState('ended');
    const first = await tab.evaluate('window.cadenzoFrameLog.slice(0, 20)');
    await tab.evaluate('window.cadenzoFrameLog.length = 0');
    await tab.press('KeyZ', 'z');
    await tab.waitForState('running');
    await tab.waitFor('window.cadenzoFrameLog.length >= 40', 20, 'frames after the restart');
    const problems = [];
    if (JSON.stringify(await tab.evaluate('window.cadenzoFrameLog.slice(0, 20)')) !== JSON.stringify(first))
      problems.push('the frames after the restart are not those of seed 5');
    if ((await tab.state()) !== 'running') problems.push('the script ran again');
    return problems;
  }},
  {name: 'Caps Lock takes the browser\'s own lock state, and letters go through the BIOS table with it', async run(tab) {
    await tab.press('KeyX', 'x');
    await waitForText(tab, 'Type in your choice (1-6):');
    const caps = (on) => tab.evaluate(`dispatchEvent(new KeyboardEvent('keydown', {code: 'CapsLock', key: 'CapsLock', modifierCapsLock: ${on}}))`);
    const lamp = () => tab.evaluate("document.querySelector('#strip .lamp[data-bit=\"64\"]').classList.contains('on')");
    const problems = [];
    await caps(true);
    await tab.type('a');
    await waitForText(tab, 'Type in your choice (1-6): A');
    if (!(await tab.waitFor(`document.querySelector('#strip .lamp[data-bit="64"]').classList.contains('on')`, 10, 'the Caps light'))) problems.push('no Caps light');
    await caps(false);
    await tab.type('a');
    await waitForText(tab, 'Type in your choice (1-6): Aa');
    await tab.waitFor(`!document.querySelector('#strip .lamp[data-bit="64"]').classList.contains('on')`, 10, 'the Caps light off');
    if (await lamp()) problems.push('the Caps light stays on');
    return problems;
  }},
  {name: 'Alt+Enter and back to the window', async run(tab) {
    await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
    await tab.keyDown('AltLeft', 'Alt', ALT);
    await tab.press('Enter', 'Enter', ALT);
    await tab.keyUp('AltLeft', 'Alt');
    await tab.waitFor('document.fullscreenElement !== null', 10, 'full screen');
    await tab.keyDown('AltLeft', 'Alt', ALT);
    await tab.press('Enter', 'Enter', ALT);
    await tab.keyUp('AltLeft', 'Alt');
    await tab.waitFor('document.fullscreenElement === null', 10, 'the window again');
    const text = await screen(tab);
    return text.includes('Type in your choice') ? ['Alt+Enter reached the PC'] : [];
  }},
  {name: 'the picture at 4:3 with its strip', async run(tab) {
    await tab.waitForState('running');
    const box = await tab.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect(); return [r.width, r.height]; })()");
    const strip = await tab.evaluate("getComputedStyle(document.getElementById('strip')).display");
    const problems = [];
    if (Math.abs(box[0] * 3 - box[1] * 4) > 4) problems.push(`the picture is ${box[0]}x${box[1]}, not 4:3`);
    if (strip === 'none') problems.push('no lock-light strip');
    return problems;
  }},
  {name: 'raw=1: the picture at its real size at the top left, nothing else', query: '?raw=1&keys=x%7Bwait%205%7D', async run(tab) {
    await tab.waitForState('halted');
    const r = await tab.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()");
    const shown = await tab.evaluate("['strip', 'tools'].filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none')");
    const problems = [];
    if (JSON.stringify(r) !== JSON.stringify([0, 0, 640, 350])) problems.push('the picture is at ' + JSON.stringify(r));
    if (shown.length) problems.push('shown besides the picture: ' + shown.join(', '));
    return problems;
  }},
];

async function main() {
  const browser = await Browser.start({args: ['--window-size=1024,768']});
  const failed = await runRows('typed into the page', ROWS, async (row) => {
    const tab = await open(browser, row.query || '?seed=1', row.beforeLoad);
    try {
      return await row.run(tab);
    } finally {
      await browser.send('Target.closeTarget', {targetId: tab.targetId});
    }
  });
  await browser.close();
  return failed;
}

finish(main());
