// SPDX-License-Identifier: GPL-3.0-or-later
// disc_test.js: trkplay on the page in headless Chromium, typed at with real key events:
// the demo disc's six actions and their screens against the Linux cadenzo's (the Disc:
// line names the sheet only), what plays and its stop, the samples of a track rendered
// through the page's audio path into an OfflineAudioContext against the BIN's own, and
// the user's disc given through the file input (DOM.setFileInputFiles), a broken one too.
//   node disc_test.js PAGE LINUX_BIN_FOLDER DEMO_CUE FLAC_WRITER
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser} = require('./cdp.js');
const {runRows, finish} = require('./rows.js');

const [page, linuxBin, demoCue, flacWriter] = process.argv.slice(2).map((a) => path.resolve(a));
const CTRL = 2;

const screen = (tab) => tab.evaluate('window.cadenzoScreenText()');
const waitForText = (tab, text, seconds = 20) =>
  tab.waitFor(`window.cadenzoScreenText().includes(${JSON.stringify(text)})`, seconds, JSON.stringify(text) + ' on the screen');

// The menu, a choice and what the action asks, then its output up to "Press any key".
async function action(tab, choice, answer) {
  await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
  await tab.press('KeyX', 'x');
  await waitForText(tab, 'Type in your choice (1-6):');
  await tab.type(choice);
  await tab.press('Enter', 'Enter');
  // Answers after the first follow a "Redo from start".
  for (const [n, typed] of [].concat(answer ?? []).entries()) {
    await waitForText(tab, n === 0 ? (choice === '3' ? 'Track number:' : 'Syntax(n m)') : 'Redo from start');
    await tab.type(typed);
    await tab.press('Enter', 'Enter');
  }
  if (choice !== '2') await waitForText(tab, 'Press any key to continue');
  else await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
  const text = await screen(tab);
  if (choice !== '2') await tab.press('Space', ' ');
  return text;
}

// The Disc: line and trkplay's messages name the sheet alone, as the page has no folders
// to name.
function sheetNamed(text, folder) {
  const named = text.replace(/^Disc: .*[/\\]([^/\\]*)$/m, 'Disc: $1');
  return folder ? named.split(folder + '/').join('') : named;
}

// The Linux cadenzo's screen after the same keys, headless.
function linuxScreen(keys, disc) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenzo-linux-'));
  fs.mkdirSync(path.join(dir, 'state'), {mode: 0o700});
  try {
    const args = ['--display=none', '--seed', '1', '--keys', keys + '{text out.txt}'];
    if (disc) args.push('--cd', disc);
    execFileSync(path.join(linuxBin, 'cadenzo'), args,
                 {cwd: dir, env: {...process.env, PATH: linuxBin + ':/usr/bin:/bin', TRKPLAY_STATE_DIR: path.join(dir, 'state')}});
    return fs.readFileSync(path.join(dir, 'out.txt'), 'utf8');
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// A CUE sheet's tracks from its INDEX lines, read here as an independent check: the
// sectors of each track, [INDEX 01, the next track's first index).
function sheetTracks(cueText) {
  const tracks = [];
  for (const line of cueText.split(/\r?\n/)) {
    const t = line.match(/^\s*TRACK\s+(\d+)/);
    if (t) tracks.push({number: Number(t[1]), indexes: {}});
    const i = line.match(/^\s*INDEX\s+(\d+)\s+(\d+):(\d+):(\d+)/);
    if (i) tracks[tracks.length - 1].indexes[Number(i[1])] = (Number(i[2]) * 60 + Number(i[3])) * 75 + Number(i[4]);
  }
  return tracks.map((t, n) => ({number: t.number, begin: t.indexes[1],
                                end: n + 1 < tracks.length ? (tracks[n + 1].indexes[0] ?? tracks[n + 1].indexes[1]) : null}));
}

// What the page's audio path makes of what plays, rendered offline, as 16-bit samples.
async function renderedSamples(tab, sectors) {
  const base64 = await tab.evaluate(`(async () => {
    const context = new OfflineAudioContext(2, ${sectors * 588}, 44100);
    const buffer = await window.cadenzoRenderPlaying(context);
    const l = buffer.getChannelData(0), r = buffer.getChannelData(1);
    const out = new Int16Array(l.length * 2);
    for (let i = 0; i < l.length; i++) { out[2 * i] = Math.round(l[i] * 32768); out[2 * i + 1] = Math.round(r[i] * 32768); }
    let s = ''; const bytes = new Uint8Array(out.buffer);
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  })()`);
  return Buffer.from(base64, 'base64');
}

function sameSamples(rendered, expected) {
  if (rendered.length !== expected.length) return [`${rendered.length / 4} sample frames rendered, ${expected.length / 4} in the BIN`];
  for (let i = 0; i < expected.length; i += 2) {
    if (rendered.readInt16LE(i) !== expected.readInt16LE(i))
      return [`sample ${i / 2} is ${rendered.readInt16LE(i)}, the BIN's ${expected.readInt16LE(i)}`];
  }
  return [];
}

// A small disc of our own: two tracks of a ramp, in a folder with a space in its name.
function makeDisc(dir) {
  const sectors = [150, 225];
  const bin = Buffer.alloc((sectors[0] + sectors[1]) * 2352);
  for (let i = 0; i < bin.length / 2; i++) bin.writeInt16LE(((i * 37) % 65536) - 32768, i * 2);
  fs.writeFileSync(path.join(dir, 'my disc.bin'), bin);
  const msf = (s) => [Math.floor(s / 4500), Math.floor(s / 75) % 60, s % 75].map((n) => String(n).padStart(2, '0')).join(':');
  fs.writeFileSync(path.join(dir, 'my disc.cue'),
                   'TITLE "Ramps"\nFILE "my disc.bin" BINARY\n  TRACK 01 AUDIO\n    TITLE "Up"\n    INDEX 01 00:00:00\n' +
                   `  TRACK 02 AUDIO\n    TITLE "Up Again"\n    INDEX 01 ${msf(sectors[0])}\n`);
  fs.writeFileSync(path.join(dir, 'broken.cue'), 'TRACK 01 AUDIO\n  INDEX 01 00:00:00\n');
  // A WAV of 150 sectors of another ramp, as two tracks of one second each.
  const pcm = Buffer.alloc(150 * 2352);
  for (let i = 0; i < pcm.length / 2; i++) pcm.writeInt16LE(((i * 91) % 65536) - 32768, i * 2);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0); header.writeUInt32LE(36 + pcm.length, 4); header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(2, 22);
  header.writeUInt32LE(44100, 24); header.writeUInt32LE(44100 * 4, 28); header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34); header.write('data', 36); header.writeUInt32LE(pcm.length, 40);
  fs.writeFileSync(path.join(dir, 'tone.wav'), Buffer.concat([header, pcm]));
  fs.writeFileSync(path.join(dir, 'tone.cue'), 'FILE "tone.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' +
                   '  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n');
  // The same sound as FLAC, as a sheet names it.
  fs.writeFileSync(path.join(dir, 'tone.raw'), pcm);
  execFileSync(flacWriter, [path.join(dir, 'tone.raw'), path.join(dir, 'tone.flac')]);
  fs.writeFileSync(path.join(dir, 'flac tone.cue'), 'FILE "tone.flac" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' +
                   '  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n');
  return {cue: path.join(dir, 'my disc.cue'), bin, sectors, wavCue: path.join(dir, 'tone.cue'), pcm,
          flacCue: path.join(dir, 'flac tone.cue')};
}

async function giveFiles(tab, files) {
  const {root} = await tab.send('DOM.getDocument');
  const {nodeId} = await tab.send('DOM.querySelector', {nodeId: root.nodeId, selector: '#disc'});
  await tab.send('DOM.setFileInputFiles', {nodeId, files});
}

async function main() {
  const browser = await Browser.start();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenzo-disc-'));
  const own = makeDisc(scratch);
  const demoBin = fs.readFileSync(demoCue.replace(/\.cue$/, '.bin'));
  const demoTracks = sheetTracks(fs.readFileSync(demoCue, 'utf8'));
  const ROWS = [
    {name: 'index, upc and refused tracks print what the Linux cadenzo shows', async run(tab) {
      const problems = [];
      for (const [choice, answer, keys] of [['1', undefined, 'x1{Enter}{wait 30}'], ['6', undefined, 'x6{Enter}{wait 30}'],
                                            ['3', '9', 'x3{Enter}9{Enter}{wait 30}'], ['4', '3 1', 'x4{Enter}3 1{Enter}{wait 30}'],
                                            ['3', ['2,4', '9'], 'x3{Enter}2,4{Enter}9{Enter}{wait 30}']]) {
        const web = await action(tab, choice, answer);
        const linux = sheetNamed(linuxScreen(keys));
        if (web !== linux) problems.push(`after ${keys} the page shows:\n${web}\nthe Linux cadenzo:\n${linux}`);
      }
      return problems;
    }},
    {name: 'play a track, a range and the disc; index says what plays; stop is silent', async run(tab) {
      const problems = [];
      const expect = (text, line) => { if (!text.includes(line)) problems.push(`no "${line}" in:\n${text}`); };
      expect(await action(tab, '3', '2'), 'Playing track 2 (00:08).');
      expect(await action(tab, '1'), 'Now playing: track 2,');
      expect(await action(tab, '4', '2 4'), 'Playing tracks 2 to 4 (00:22).');
      expect(await action(tab, '5'), 'Playing tracks 1 to 5 (00:39).');
      expect(await action(tab, '1'), 'Now playing: track 1,');
      await action(tab, '2');
      if (await tab.evaluate('window.cadenzoAudioContext() && document.getElementById("cadenzo") && true')) {
        const sounding = await tab.evaluate('window.cadenzoPlayerSounding()');
        if (sounding) problems.push('sound still queued after stop');
      }
      expect(await action(tab, '1'), 'Nothing is playing.');
      await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
      await tab.press('KeyX', 'x');
      await waitForText(tab, 'Type in your choice (1-6):');
      await tab.type('2');
      await tab.press('Enter', 'Enter');
      await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
      return problems;
    }},
    {name: 'track 2 through the page\'s audio path equals the BIN\'s samples', async run(tab) {
      await action(tab, '3', '2');
      const t = demoTracks.find((x) => x.number === 2);
      return sameSamples(await renderedSamples(tab, t.end - t.begin), demoBin.subarray(t.begin * 2352, t.end * 2352));
    }},
    {name: 'Ctrl+C at the track prompt ends the run', async run(tab) {
      await waitForText(tab, 'HIT ANY KEY TO CONTINUE');
      await tab.press('KeyX', 'x');
      await waitForText(tab, 'Type in your choice (1-6):');
      await tab.type('3');
      await tab.press('Enter', 'Enter');
      await waitForText(tab, 'Track number:');
      await tab.keyDown('ControlLeft', 'Control', CTRL);
      await tab.press('KeyC', 'c', CTRL);
      await tab.keyUp('ControlLeft', 'Control');
      await waitForText(tab, 'Hit any key to return to system');
      await tab.pressUntilState('Space', ' ', 'ended');
      return [];
    }},
    {name: 'a disc from the file input lists as on Linux and plays its samples', async run(tab) {
      await giveFiles(tab, [own.cue, own.cue.replace(/\.cue$/, '.bin')]);
      await tab.waitFor("document.getElementById('cadenzo').dataset.disc === 'my disc.cue'", 10, 'the disc in the drive');
      const problems = [];
      const web = await action(tab, '1');
      const linux = sheetNamed(linuxScreen('x1{Enter}{wait 30}', own.cue));
      if (web !== linux) problems.push(`the page shows:\n${web}\nthe Linux cadenzo:\n${linux}`);
      if (!web.includes('Disc: my disc.cue')) problems.push('the Disc: line does not end with the sheet\'s name');
      await action(tab, '3', '2');
      problems.push(...sameSamples(await renderedSamples(tab, own.sectors[1]),
                                   own.bin.subarray(own.sectors[0] * 2352)));
      return problems;
    }},
    ...[['WAV', 'wavCue', 'tone.wav'], ['FLAC', 'flacCue', 'tone.flac']].map(([kind, cue, audio]) => ({
     name: `a sheet of a ${kind} file: decoded by the browser, listed as on Linux, played exactly`, async run(tab) {
      await giveFiles(tab, [own[cue], path.join(scratch, audio)]);
      await tab.waitFor(`document.getElementById('cadenzo').dataset.disc === ${JSON.stringify(path.basename(own[cue]))}`, 10, 'the disc in the drive');
      const problems = [];
      const web = await action(tab, '1');
      const linux = sheetNamed(linuxScreen('x1{Enter}{wait 30}', own[cue]));
      if (web !== linux) problems.push(`the page shows:\n${web}\nthe Linux cadenzo:\n${linux}`);
      await action(tab, '3', '2');
      problems.push(...sameSamples(await renderedSamples(tab, 75), own.pcm.subarray(75 * 2352)));
      return problems;
    }})),
    {name: 'a broken sheet gets the Linux trkplay\'s message', async run(tab) {
      await giveFiles(tab, [path.join(scratch, 'broken.cue')]);
      await tab.waitFor("document.getElementById('cadenzo').dataset.disc === 'broken.cue'", 10, 'the disc in the drive');
      const web = await action(tab, '1');
      // (The Linux cadenzo refuses such a sheet at its start: the Linux trkplay says it.)
      const state = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenzo-state-'));
      fs.chmodSync(state, 0o700);
      let linux = '';
      try {
        execFileSync(path.join(linuxBin, 'trkplay'), ['index'],
                     {cwd: scratch, env: {...process.env, TRKPLAY_DEVICE: 'broken.cue', TRKPLAY_STATE_DIR: state}, stdio: 'pipe'});
      } catch (failed) {
        linux = failed.stderr.toString().trim();
      } finally {
        fs.rmSync(state, {recursive: true, force: true});
      }
      const lines = web.split('\n');
      const said = lines[lines.findIndex((l) => l.startsWith('Type in your choice')) + 1];
      return linux && said === linux ? [] : [`the page says "${said}", the Linux trkplay "${linux}"`];
    }},
  ];
  const failed = await runRows('trkplay on the page', ROWS, async (row) => {
    const tab = await browser.newPage();
    await tab.navigate('file://' + path.resolve(page) + '?seed=1');
    try {
      return await row.run(tab);
    } finally {
      await browser.send('Target.closeTarget', {targetId: tab.targetId});
    }
  });
  await browser.close();
  fs.rmSync(scratch, {recursive: true, force: true});
  return failed;
}

finish(main());
