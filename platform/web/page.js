// SPDX-License-Identifier: GPL-3.0-or-later
// page.js: the page around the PC (the other side of platform/web/page.h): the picture at
// 4:3, the lock lights, the keys, the bell, downloads, the run's state and its restart.
// Node's tests take the same PcSide with a page of their own.
(function (root) {
  'use strict';

  const EGA_PALETTE = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ];

  // ---- PNG: a page's colour indexes with the EGA palette ----------------------------
  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }
  async function deflate(bytes) {
    const reader = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate')).getReader();
    const parts = [];
    for (let r = await reader.read(); !r.done; r = await reader.read()) parts.push(r.value);
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  }
  async function indexedPng(pixels, width, height) {
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header.set([8, 3, 0, 0, 0], 8);  // 8-bit palette indexes
    const palette = new Uint8Array(16 * 3);
    EGA_PALETTE.forEach((rgb, i) => palette.set([rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff], i * 3));
    const rows = new Uint8Array((width + 1) * height);
    for (let y = 0; y < height; y++) rows.set(pixels.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                   chunk('PLTE', palette), chunk('IDAT', await deflate(rows)), chunk('IEND', new Uint8Array(0))];
    return new Blob(parts, {type: 'image/png'});
  }

  // ---- The disc's sound: sectors of 16-bit stereo at 44.1 kHz, asked of the program ---
  const SECTOR_FRAMES = 588, RATE = 44100, CHUNK_SECTORS = 75 * 2;
  function audioBufferOf(context, bytes, sectors) {
    const frames = sectors * SECTOR_FRAMES;
    const buffer = context.createBuffer(2, frames, RATE);
    const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    const samples = new Int16Array(bytes.buffer, bytes.byteOffset, frames * 2);
    for (let i = 0; i < frames; i++) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    return buffer;
  }
  // The next sectors of what plays, as an AudioBuffer, or null at its end.
  function nextChunk(context, program, at, total) {
    const wanted = Math.min(CHUNK_SECTORS, total - at);
    if (wanted <= 0) return null;
    const got = program._cadenzo_read_playing(at, wanted);
    if (got <= 0) return null;
    const data = program._cadenzo_playing_data();
    return {sectors: got, buffer: audioBufferOf(context, program.HEAPU8.subarray(data, data + got * SECTOR_FRAMES * 4), got)};
  }
  // Plays on while the title card runs: a few seconds are always queued ahead.
  class DiscPlayer {
    constructor(contextOf) {
      this.contextOf = contextOf;
      this.sources = [];
      this.timer = null;
      this.playing = false;
    }
    play(program, total) {
      this.stop();
      const context = this.contextOf();
      if (!context) return;
      Object.assign(this, {program, total, context, next: 0, playing: true, start: context.currentTime + 0.05});
      this.queue();
      this.timer = setInterval(() => this.queue(), 250);
    }
    queue() {
      if (!this.playing) return;
      const {context} = this;
      while (this.next < this.total && this.start + this.next / 75 < context.currentTime + 4) {
        const chunk = nextChunk(context, this.program, this.next, this.total);
        if (!chunk) { this.total = this.next; break; }
        const source = context.createBufferSource();
        source.buffer = chunk.buffer;
        source.connect(context.destination);
        source.start(this.start + this.next / 75);
        this.sources.push(source);
        this.next += chunk.sectors;
      }
      this.sources = this.sources.filter((s) => s.buffer && this.start + this.next / 75 > context.currentTime);
      if (this.next >= this.total && context.currentTime > this.start + this.total / 75) this.stop();
    }
    stop() {
      const was = this.playing;
      for (const source of this.sources) try { source.stop(); } catch (e) { /* not started */ }
      this.sources = [];
      clearInterval(this.timer);
      this.playing = false;
      this.pausedAt = undefined;
      return was;
    }
    // Paused: the sound stops where it is, and goes on from there.
    pause(on) {
      if (!this.playing || on === Boolean(this.pausedAt !== undefined)) return;
      if (on) {
        const at = this.position();
        for (const source of this.sources) try { source.stop(); } catch (e) { /* not started */ }
        this.sources = [];
        clearInterval(this.timer);
        this.pausedAt = Math.max(0, at);
      } else {
        this.next = this.pausedAt;
        this.start = this.context.currentTime + 0.05 - this.pausedAt / 75;
        this.pausedAt = undefined;
        this.queue();
        this.timer = setInterval(() => this.queue(), 250);
      }
    }
    paused() { return this.playing && this.pausedAt !== undefined; }
    // Sectors played so far, or -1 when nothing plays.
    position() {
      if (!this.playing) return -1;
      if (this.pausedAt !== undefined) return this.pausedAt;
      const played = Math.floor((this.context.currentTime - this.start) * 75);
      return played < 0 ? 0 : played < this.total ? played : -1;
    }
  }
  // What plays, all of it, through the same buffers into another context (an offline one).
  async function renderPlaying(program, total, context) {
    for (let at = 0; at < total;) {
      const chunk = nextChunk(context, program, at, total);
      if (!chunk) break;
      const source = context.createBufferSource();
      source.buffer = chunk.buffer;
      source.connect(context.destination);
      source.start(at / 75);
      at += chunk.sectors;
    }
    return context.startRendering();
  }
  root.CadenzoDiscPlayer = DiscPlayer;
  root.cadenzoPlayerSounding = () => false;

  // ---- The PC's side: what the program calls through Module.page ---------------------
  // `env` is where it lives: settings(name), present(rgba, w, h, locks), bell(),
  // state(s), save(name, blob), toggleFullscreen(), frame(hash, flags) or null.
  class PcSide {
    constructor(env) {
      this.env = env;
      this.keys = [];
      this.keyWaiter = null;
      this.frame = env.frame || null;
    }
    setting(name) { return this.env.setting(name); }
    present(rgba, width, height, locks) { this.env.present(rgba, width, height, locks); }
    bell() { this.env.bell(); }
    toggleFullscreen() { this.env.toggleFullscreen(); }
    setState(state) { this.env.state(state); }
    saveShot(name, pixels, width, height) {
      this.env.save(name, indexedPng(pixels, width, height));
    }
    saveText(name, bytes) { this.env.save(name, Promise.resolve(new Blob([bytes], {type: 'text/plain'}))); }
    typed(event) {
      this.keys.push(event);
      if (this.keyWaiter) this.keyWaiter();
    }
    takeKey() { return this.keys.shift() || null; }
    play(sectors, program) {
      this.program = program;
      this.playingSectors = sectors;
      if (this.env.player) this.env.player.play(program, sectors);
    }
    stop() { return this.env.player ? this.env.player.stop() : false; }
    position() { return this.env.player ? this.env.player.position() : -1; }
    paused() { return this.env.player ? this.env.player.paused() : false; }
    pause(on) { if (this.env.player) this.env.player.pause(on); }
    // How: 0 until the deadline at the display's frames, 1 by a timer, 2 a turn only,
    // 3 until a key comes or the deadline.
    wait(how, deadline) {
      return new Promise((resolve) => {
        const now = () => performance.now();
        if (how === 2) return yieldTurn(resolve);
        if (how === 0 && typeof requestAnimationFrame === 'function') {
          // A frame within half a display frame of its time is shown at that display frame.
          const tick = () => (now() >= deadline - 8 ? resolve() : requestAnimationFrame(tick));
          return requestAnimationFrame(tick);
        }
        let timer = null;
        const done = () => {
          clearTimeout(timer);
          this.keyWaiter = null;
          resolve();
        };
        if (how === 3) {
          if (this.keys.length) return resolve();
          this.keyWaiter = done;
        }
        timer = setTimeout(done, Math.max(0, deadline - now()));
      });
    }
  }

  // A zero-delay turn for the page (timers nest and slow to 4 ms).
  const channel = typeof MessageChannel === 'function' ? new MessageChannel() : null;
  const turns = [];
  if (channel) channel.port1.onmessage = () => turns.shift()();
  function yieldTurn(resolve) {
    if (!channel) return setTimeout(resolve, 0);
    turns.push(resolve);
    channel.port2.postMessage(0);
  }

  root.CadenzoPcSide = PcSide;
  root.cadenzoRenderPlaying = (context) => renderPlaying(playingSide.program, playingSide.playingSectors, context);
  let playingSide = null;
  if (typeof document === 'undefined') return;

  // ---- The page in a browser ---------------------------------------------------------
  const params = new URLSearchParams(location.search);
  const raw = params.get('raw') === '1';
  const box = document.getElementById('cadenzo');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const strip = document.getElementById('strip');
  const lamps = Array.from(document.querySelectorAll('#strip .lamp'));
  if (raw) document.body.classList.add('raw');

  // The picture at 4:3, as large as the window lets it be, in whole or fractional steps.
  function fit() {
    if (raw) return;
    const tools = document.getElementById('tools');
    const spare = (strip ? strip.offsetHeight : 0) + (tools && !document.fullscreenElement ? tools.offsetHeight : 0);
    const width = box.clientWidth || innerWidth, height = Math.max(0, (box.clientHeight || innerHeight) - spare);
    let w = width, h = Math.floor(width * 3 / 4);
    if (h > height) { h = height; w = Math.floor(height * 4 / 3); }
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  }
  addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  let audio = null;
  function audioContext() {
    if (!audio) {
      const Context = root.AudioContext || root.webkitAudioContext;
      if (!Context) return null;
      audio = new Context({sampleRate: 44100});
    }
    if (audio.state === 'suspended') audio.resume();
    return audio;
  }
  root.cadenzoAudioContext = audioContext;

  // Downloads one after another: browsers drop those that come faster than about ten a second.
  const downloads = [];
  let downloading = false;
  async function nextDownload() {
    if (downloading) return;
    downloading = true;
    while (downloads.length) {
      const {name, blob} = downloads.shift();
      const url = URL.createObjectURL(await blob);
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      box.dataset.downloads = String(++savedCount);
      await new Promise((r) => setTimeout(r, 150));
    }
    downloading = false;
  }
  let savedCount = 0;

  const settings = {seed: params.get('seed'), keys: params.get('keys'), fps: params.get('fps')};
  let side = null;
  let restartArmed = false;
  const frameLog = root.cadenzoFrameLog;

  const env = {
    setting: (name) => settings[name] ?? null,
    present(rgba, width, height, locks) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        fit();
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
      lamps.forEach((lamp) => lamp.classList.toggle('on', (locks & Number(lamp.dataset.bit)) !== 0));
    },
    bell() {
      const a = audioContext();
      if (!a) return;
      const tone = a.createOscillator();
      const level = a.createGain();
      tone.frequency.value = 800;
      level.gain.value = 0.1;
      tone.connect(level).connect(a.destination);
      tone.start();
      tone.stop(a.currentTime + 0.12);
    },
    state(state) {
      box.dataset.state = state;
      restartArmed = state === 'ended' || state === 'failed';
    },
    save(name, blob) {
      downloads.push({name, blob});
      nextDownload();
    },
    toggleFullscreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else box.requestFullscreen().catch(() => {});
    },
    frame: Array.isArray(frameLog) ? (hash, flags) => frameLog.push(hash >>> 0, flags) : null,
    player: new DiscPlayer(() => audioContext()),
  };
  root.cadenzoPlayerSounding = () => env.player.sources.length > 0;

  // The user's disc: a CUE sheet and its files, read here, put in each run's drive. Nothing
  // leaves the browser.
  let disc = null;
  let discCount = 0;
  const drive = document.getElementById('drive');
  function putDisc(into) {
    if (!into || !disc) return;
    into.FS.mkdirTree(disc.folder);
    for (const file of disc.files) into.FS.writeFile(disc.folder + '/' + file.name, file.bytes);
    into.ccall('cadenzo_load_disc', null, ['string', 'string'], [disc.folder, disc.sheet]);
  }
  // Audio files a sheet names (WAVE, FLAC, ...) are decoded by the browser at 44.1 kHz into
  // CD audio, and the sheet names them as BINARY from then on: the same sectors, read by
  // trkplay as a BIN. Only the type word of those FILE lines changes, byte for byte.
  const latin1 = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');
  const utf8Name = (name) => latin1(new TextEncoder().encode(name));
  async function decodeAudioFiles(files, sheet) {
    let text = latin1(sheet.bytes);
    const decoded = new Map();
    const FILE_LINE = /^([ \t]*FILE[ \t]+(?:"([^"]*)"|(\S+))[ \t]+)(WAVE|FLAC|AIFF|MP3)([ \t]*\r?)$/gim;
    for (const m of [...text.matchAll(FILE_LINE)]) {
      const named = (m[2] ?? m[3]).split(/[\\/]/).pop().toLowerCase();
      const file = files.find((f) => utf8Name(f.name).toLowerCase() === named);
      if (!file) continue;  // trkplay says it is missing
      if (!decoded.has(file)) {
        let audio;
        try {
          audio = await new OfflineAudioContext(2, 1, RATE).decodeAudioData(file.bytes.slice().buffer);
        } catch (e) {
          return file.name + ': the browser cannot decode this audio file.';
        }
        if (audio.numberOfChannels > 2) return file.name + ': more than two channels.';
        const left = audio.getChannelData(0), right = audio.getChannelData(audio.numberOfChannels > 1 ? 1 : 0);
        const pcm = new Int16Array(audio.length * 2);
        // The browser's decoders scale 16-bit samples by 1/32768 below zero and by 1/32767
        // above it, so that both ends of the range reach -1 and 1.
        const sample = (x) => Math.max(-32768, Math.min(32767, Math.round(x * (x < 0 ? 32768 : 32767))));
        for (let i = 0; i < audio.length; i++) { pcm[2 * i] = sample(left[i]); pcm[2 * i + 1] = sample(right[i]); }
        decoded.set(file, new Uint8Array(pcm.buffer));
      }
    }
    text = text.replace(FILE_LINE, (line, head, quoted, bare, type, tail) => {
      const named = (quoted ?? bare).split(/[\\/]/).pop().toLowerCase();
      const file = files.find((f) => utf8Name(f.name).toLowerCase() === named);
      return file && decoded.has(file) ? head + 'BINARY' + tail : line;
    });
    for (const [file, pcm] of decoded) file.bytes = pcm;
    sheet.bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    return null;
  }
  async function loadDisc(fileList) {
    const files = Array.from(fileList || []);
    if (!files.length) return;
    const sheets = files.filter((f) => /\.cue$/i.test(f.name));
    if (sheets.length !== 1) {
      drive.textContent = sheets.length ? 'Give one CUE sheet at a time.' : 'A disc needs its CUE sheet among the files.';
      box.dataset.disc = 'refused';
      return;
    }
    const read = await Promise.all(files.map(async (f) => ({name: f.name, bytes: new Uint8Array(await f.arrayBuffer())})));
    const refusal = await decodeAudioFiles(read, read.find((f) => f.name === sheets[0].name));
    if (refusal) {
      drive.textContent = refusal;
      box.dataset.disc = 'refused';
      return;
    }
    disc = {folder: '/disc' + ++discCount, sheet: sheets[0].name, files: read};
    env.player.stop();
    putDisc(program);
    drive.textContent = 'In the drive: ' + disc.sheet;
    box.dataset.disc = disc.sheet;
  }
  const input = document.getElementById('disc');
  if (input) input.addEventListener('change', () => { loadDisc(input.files); input.blur(); });
  box.addEventListener('dragover', (e) => e.preventDefault());
  box.addEventListener('drop', (e) => {
    e.preventDefault();
    loadDisc(e.dataTransfer && e.dataTransfer.files);
  });

  let program = null;
  function start() {
    side = new PcSide(env);
    playingSide = side;
    program = null;
    createCadenzo({page: side}).then((m) => {
      program = m;
      putDisc(m);
    });
  }
  // The shown page's text cells, as a script's {text} saves them.
  root.cadenzoScreenText = () => (program ? program.UTF8ToString(program._cadenzo_screen_text()) : '');

  // A restart keeps the seed and the frame rate, not the script, and swallows its key.
  function restart(event) {
    if (!restartArmed) return false;
    restartArmed = false;
    if (event) event.preventDefault();
    settings.keys = null;
    start();
    return true;
  }

  // Keys the browser keeps for itself: reload, full screen, its tools.
  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);
  function key(event, down) {
    if (event.target && event.target.tagName === 'INPUT') return;
    if (down && restart(event)) return;
    if (!BROWSER_KEYS.has(event.code)) event.preventDefault();
    if (down) audioContext();
    const lock = (name) => (event.getModifierState ? event.getModifierState(name) : false);
    if (side) side.typed({code: event.code, key: event.key, down, repeat: event.repeat,
                          caps: lock('CapsLock'), num: lock('NumLock'), scroll: lock('ScrollLock')});
  }
  addEventListener('keydown', (e) => key(e, true));
  addEventListener('keyup', (e) => key(e, false));
  canvas.addEventListener('click', () => restart(null));
  const full = document.getElementById('fullscreen');
  if (full) full.addEventListener('click', () => { env.toggleFullscreen(); full.blur(); });

  fit();
  start();
})(typeof window !== 'undefined' ? window : globalThis);
