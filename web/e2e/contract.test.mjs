// The page's contract in headless Chromium over the real bridge on a real,
// playing processor: the typed client (src/api.ts) calls every native
// function once from inside the real page and checks each result, and the
// "tick" events, against their types (contract/checks.ts).
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startBridgeHost } from './bridgeHost.mjs';

const webDir = fileURLToPath(new URL('..', import.meta.url));
const nativeFunctionNames = [
  'panelNote',
  'getState',
  'viewState',
  'setParam',
  'gesture',
  'seqLane',
  'seqDetails',
  'seqSeed',
  'seqMutes',
  'seqSolos',
  'seqBpm',
  'seqSwing',
  'seqAccent',
  'seqEnabled',
  'fillPress',
  'fillEvery',
  'transport',
  'appAction',
  'kits',
  'undoPoint',
  'restoreUndoPoint',
  'sample',
  'sampleWave',
  'exchange',
  'dragMidi',
  'update',
  'audition',
  'bankSelect',
  'bankCopy',
  'bankPaste',
  'bankClear',
  'bankDuplicate',
  'bankRename',
  'bankGet',
  'bankPut',
  'bankMode',
  'songMode',
  'songLoop',
  'songChain',
  'syncSource',
  'exportChoices',
];

let host;
let browser;
let profileDir;
let contractScript;

// The contract runner bundled as one classic script that defines window.tavroContract.
async function bundleContract() {
  const output = await build({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry: join(webDir, 'e2e', 'contract', 'page.ts'), formats: ['iife'], name: 'tavroContract' },
    },
  });
  const chunks = (Array.isArray(output) ? output[0] : output).output;
  return chunks.find((chunk) => chunk.type === 'chunk').code;
}

before(async () => {
  contractScript = await bundleContract();
  host = await startBridgeHost({ args: ['--play'], uiSettings: { iface: 'keypad', notes: 'n'.repeat(64 * 1024) } });
  profileDir = mkdtempSync(join(tmpdir(), 'tavro-chromium-'));
  // The runner is added to the page from outside, which the page's own
  // content policy would refuse.
  browser = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    bypassCSP: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
    viewport: { width: 1152, height: 720 },
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (profileDir) rmSync(profileDir, { recursive: true, force: true });
});

test('every native function answers with its type, and the ticks have theirs', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(host.url);
  await page.waitForFunction(() => document.body.dataset.iface === 'keypad', null, { timeout: 10000 });
  await page.addScriptTag({ content: contractScript });

  // The preset the "exchange" call saves goes where the test says.
  const presetFile = join(host.home, 'contract.tavropreset');
  host.command(`choose ${presetFile}`);

  const report = await page.evaluate(() => window.tavroContract.run('Contract Kit'));
  assert.deepEqual(report.problems, [], 'every result and tick has its type');
  assert.deepEqual(report.called, nativeFunctionNames);
  for (const name of nativeFunctionNames) assert.ok(host.calls.includes(name), `${name} reached the native side`);

  // The calls did their work.
  const after = report.results.getState;
  assert.equal(after.seq.bpm, 133.5);
  assert.equal(after.seq.swing, 0.55);
  assert.equal(after.seq.lo[7], 0x11111111);
  assert.equal(after.seq.vel[7], '6e'.repeat(63) + '7f', 'stored as sent, written in lower case');
  assert.equal(after.seq.every, 4);
  assert.equal(after.seq.prob[7], '32'.repeat(64), 'step details stored as sent');
  assert.equal(after.seq.ratchet[7], '13' + '01'.repeat(63));
  assert.equal(after.seq.timing[7], 'f4' + '00'.repeat(63));
  assert.equal(after.seq.locks[7].slice(0, 4), '40ff');
  assert.equal(after.seq.fprob[7], '', 'a neutral row is empty');
  assert.equal(after.seq.seed, '0123456789abcdef');
  assert.equal(after.lockable[0][0], 'bd_c_tune');
  assert.equal(after.view, 'contract-view');
  assert.equal(after.kit.src, 'u');
  assert.equal(after.kit.name, 'Contract Kit');
  assert.ok(existsSync(join(host.kits, 'Contract Kit.kit')));
  assert.equal(report.results.kits.msg, 'Saved Contract Kit');
  assert.equal(report.results.restoreUndoPoint.msg, "Can't undo the load");
  assert.equal(report.results.exchange.msg, 'Saved');
  assert.match(readFileSync(presetFile, 'utf8'), /<MarrowWorks/);
  assert.equal(report.results.dragMidi, false, 'no window to drag from in the host');
  assert.equal(after.ui.contract, 'ran', 'the "ui:" action reaches the next snapshot');
  assert.equal(report.results.bankPaste, true);
  assert.equal(report.results.bankDuplicate, 1, 'the next empty slot after slot 0');
  assert.equal(report.results.bankGet.lo[7], 0x11111111, 'slot 3 holds the pasted pattern');
  assert.equal(report.results.bankGet.name, 'Verse');
  assert.equal(report.results.bankGet.prob[7], '32'.repeat(64), 'a slot carries its step details');
  assert.equal(report.results.bankPut, true);
  assert.deepEqual(report.results.songChain, [
    [0, 2],
    [3, 1],
  ]);
  assert.equal(after.bank.current, 0);
  assert.equal(after.bank.mode, 'end');
  assert.equal(after.bank.names[3], 'Verse');
  assert.equal(after.bank.names[4], 'Put');
  assert.deepEqual(
    after.bank.used.map((used, slot) => (used ? slot : -1)).filter((slot) => slot >= 0),
    [0, 1, 3, 4],
  );
  assert.deepEqual(after.song, { on: false, loop: false, chain: report.results.songChain });
  assert.equal(after.sync.source, 'internal');
  assert.equal(report.settings.iface, 'keypad');
  assert.equal(report.settings.notes.length, 64 * 1024);

  // The page's own tick handler followed the transport.
  assert.ok(report.playingTicks >= 30, `${report.playingTicks} ticks while playing`);
  assert.equal(report.statusWhilePlaying, '133.5 BPM · playing');

  // "reset" asks for the page to be loaded again.
  await page.evaluate(() => window.tavroContract.reset());
  await host.waitForLine((line) => line === 'reload');
  assert.deepEqual(errors, []);
  await page.close();
});

// The page's copies of the native side's ranges (src/model/limits.ts) are
// what the native side does at their ends.
test("the page's ranges are the native side's", async () => {
  const page = await browser.newPage();
  await page.goto(host.url);
  await page.waitForFunction(() => document.body.dataset.iface === 'keypad', null, { timeout: 10000 });
  await page.addScriptTag({ content: contractScript });
  const ranges = await page.evaluate(async () => ({
    page: window.tavroContract.pageRanges(),
    native: await window.tavroContract.nativeRanges(),
  }));
  assert.deepEqual(ranges.native, ranges.page);
  await page.close();
});
