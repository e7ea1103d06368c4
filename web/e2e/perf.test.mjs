// How busy 60 status events a second make the page, per interface variant,
// in headless Chromium: the bridge host sends a seeded synthetic stream
// ("synth"): every lane moving at its own length, hits, peaks, two
// parameters changing every event and the fill state cycling. Measured over
// 10 s after 2 s of warm-up with the debugging protocol's Performance
// metrics and the page's own counters (window.__tavroPerf). The figures are
// written to the test output (page-perf.json) and printed with the
// machine's load average. Asserted is what does not depend on the machine's
// speed: every event of the stream reached the page, the last positions are
// the ones shown, and the budget's counts of layouts and of DOM mutation
// records per event (half as much again at twice the size), and the number
// of composited layers the frames are built of. Times are
// reported, not asserted: a shared, loaded machine stretches them. When a
// count is over, a trace of a few more seconds of the stream is saved
// beside the figures.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startBridgeHost } from './bridgeHost.mjs';
import { readGridPixels } from './gridPixels.mjs';

const outputDir = process.env.TAVRO_TEST_OUTPUT ?? join(process.cwd(), '..', 'build', 'test-output');
const warmUpMs = 2000;
const measureMs = 10000;
const layersMs = 1000;
const idleMs = 5000;
const idleSettleMs = 3000;
// The budget's counts at 1152 x 720, for the 10 s measured.
const maxLayouts = 10;
const maxMutationsPerTick = 40;
// Composited layers while the stream plays. Every layer is rebuilt in every
// frame in which anything is painted, so their number is what the frames'
// compositing cost follows, and it does not depend on the machine's speed:
// the page, the canvases of the grid's playheads and lights, of the meter
// and of the values that keep changing, and what is painted above those
// (12 to 14 seen). Playheads, the meter or hit lights
// moved or faded as layers of their own made 23 to 55 (each playhead a
// layer, and the loop-end brackets painted over it layers too); a playhead
// reaching into the next lane, or every value painted on a canvas of its
// own, 80 to 95.
const maxCompositedLayers = 25;
// The budget also allows no long animation frame (over 50 ms). That one is a
// duration: on a machine shared with builds a frame is stretched past 50 ms
// whatever the page does, so the count is reported, not asserted.

let host;
let browser;
const results = [];

before(async () => {
  host = await startBridgeHost({ uiSettings: { iface: 'lumen' } });
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  mkdirSync(outputDir, { recursive: true });
});

after(async () => {
  if (results.length > 0) {
    writeFileSync(join(outputDir, 'page-perf.json'), `${JSON.stringify(results, null, 2)}\n`);
    console.log(`load average while measuring: ${results.map((r) => r.loadAverage.toFixed(2)).join(' ')}`);
    console.log(
      'variant  size       task ms/s  thread ms/s  renderer ms/s  script ms/s  style ms/s  layouts/10s  layers  MO/tick  handler p99  frame p99  ticks  long  idle task ms/s  idle thread ms/s',
    );
    for (const r of results) {
      console.log(
        `${r.variant.padEnd(8)} ${r.size.padEnd(10)} ${r.taskMsPerS.toFixed(1).padStart(9)}  ${r.threadMsPerS.toFixed(1).padStart(11)}  ` +
          `${r.processMsPerS.toFixed(1).padStart(13)}  ${r.scriptMsPerS.toFixed(1).padStart(11)}  ` +
          `${r.styleMsPerS.toFixed(1).padStart(10)}  ${String(r.layouts).padStart(11)}  ${String(r.layers).padStart(6)}  ${r.mutationsPerTick.toFixed(1).padStart(7)}  ${r.handlerP99Ms.toFixed(3).padStart(11)}  ` +
          `${r.frameP99Ms.toFixed(2).padStart(9)}  ${String(r.ticks).padStart(5)}  ${String(r.longFrames).padStart(4)}  ${r.idleTaskMsPerS.toFixed(1).padStart(14)}  ${r.idleThreadMsPerS.toFixed(1).padStart(16)}`,
      );
    }
  }
  await browser?.close();
  await host?.stop();
});

/** The first line the host printed after `index` that starts with `prefix`. */
async function lineAfter(index, prefix, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const found = host.lines.slice(index).find((l) => l.startsWith(prefix));
    if (found !== undefined) return found;
    if (Date.now() > end) throw new Error(`the bridge host printed no "${prefix}" line`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

/** Records a trace of a few seconds of the stream, to see where the frames go. */
async function saveTrace(page, name) {
  host.command('synth 4');
  await page.waitForTimeout(500);
  await browser.startTracing(page, { path: join(outputDir, name), screenshots: false });
  await page.waitForTimeout(3000);
  await browser.stopTracing();
  console.log(`trace saved: ${name}`);
}

/**
 * Checks that each lane's playhead stands on the step of its last position,
 * or that the lane says which step it plays on another page.
 */
async function playheadsShow(page, positions, perPage) {
  const drawn = await page.evaluate(readGridPixels);
  const away = await page.evaluate(() => [...document.querySelectorAll('.lane-away')].map((el) => el.readoutValue));
  positions.forEach((pos, i) => {
    assert.equal(drawn[i].stray, 0, `lane ${i}: ${drawn[i].stray} pixels drawn over its cells away from the playhead`);
    if (pos >= 0 && pos < perPage)
      assert.equal(drawn[i].step, pos, `lane ${i}: playhead drawn at step ${drawn[i].step}, last position ${pos}`);
    else if (pos >= perPage) {
      assert.equal(away[i], `▸${pos + 1}`, `lane ${i} plays on another page`);
      assert.equal(drawn[i].step, null, `lane ${i}: no playhead drawn on this page`);
    }
  });
}

/** Switches the page to a look through the settings dialog (the host keeps the last one chosen). */
async function useVariant(page, variant) {
  if ((await page.evaluate(() => document.body.dataset.iface)) !== variant) {
    await page.locator('.settings-btn').click();
    await page.locator(`.variant-choice[data-variant="${variant}"] input`).check();
    await page.getByRole('dialog').getByRole('button', { name: 'Close', exact: true }).click();
  }
}

async function measure(variant, viewport) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(host.url);
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
  await useVariant(page, variant);
  // The synthetic stream plays a pattern of its own; show the lanes' first page.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable', { timeMetrics: 'threadTicks' });
  let layerTree = [];
  cdp.on('LayerTree.layerTreeDidChange', (e) => {
    if (e.layers) layerTree = e.layers;
  });

  // The layers are counted after the measured time, while the stream still
  // plays: the layer tree's reports cost the page time of their own.
  const seconds = (warmUpMs + measureMs + layersMs) / 1000 + 0.5;
  const events = Math.round(seconds * 60);
  // Hold the processor's own status events back first, so that the page
  // counts the stream's events alone.
  host.command('synth 0');
  await page.waitForTimeout(300);
  const linesBefore = host.lines.length;
  await page.evaluate(() => window.__tavroPerf.reset());
  host.command(`synth ${seconds}`);
  await page.waitForTimeout(warmUpMs);
  const m0 = await metrics(cdp);
  const load0 = loadavg()[0];
  const longBefore = await page.evaluate(() => window.__tavroPerf.longFrames);
  await page.waitForTimeout(measureMs);
  const m1 = await metrics(cdp);
  const load1 = loadavg()[0];
  // Long frames of the measured time (turning the layer tree's reports on may make one).
  const longFrames = (await page.evaluate(() => window.__tavroPerf.longFrames)) - longBefore;
  await cdp.send('LayerTree.enable');
  await page.waitForTimeout(layersMs);
  const layers = layerTree.filter((l) => l.drawsContent).length;
  await cdp.send('LayerTree.disable');
  // The stream's last event: the host prints its positions when it ends.
  const done = await lineAfter(linesBefore, 'synth done ', 20000);
  // A loaded machine may still be delivering the last events; after 10 s the
  // counts are read as they stand (the checks below say what is missing).
  await page
    .waitForFunction((n) => window.__tavroPerf.ticks >= n, events, { timeout: 10000 })
    .catch(() => {
      // Not an error in itself: see above.
    });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const counters = await page.evaluate(() => {
    const p = window.__tavroPerf;
    return {
      handlerP99: p.handlerP99,
      renderP99: p.renderP99,
      frames: p.frames,
      ticks: p.ticks,
      longFrames: p.longFrames,
      mutations: p.mutations,
    };
  });
  const last = JSON.parse(done.slice('synth done '.length));
  const paint = await page.evaluate(() => ({ worker: window.__tavroPaint.worker, drawnDirectly: window.__tavroPaint.drawnDirectly }));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await playheadsShow(page, last.pos, 16);

  // Idle: the stream has ended; the processor's own events again, a few a
  // second once the last second of changes and the meter's fall are over.
  host.command('push');
  await page.waitForTimeout(idleSettleMs);
  const i0 = await metrics(cdp);
  await page.waitForTimeout(idleMs);
  const i1 = await metrics(cdp);

  const perSecond = (name, a, b, ms) => ((b[name] - a[name]) * 1000) / (ms / 1000);
  const result = {
    variant,
    size: `${viewport.width}x${viewport.height}`,
    // TaskDuration counts the wall time of the main thread's tasks, which a
    // loaded machine stretches; ThreadTime is the main thread's processor
    // time and ProcessTime the whole renderer's.
    taskMsPerS: perSecond('TaskDuration', m0, m1, measureMs),
    threadMsPerS: perSecond('ThreadTime', m0, m1, measureMs),
    processMsPerS: perSecond('ProcessTime', m0, m1, measureMs),
    scriptMsPerS: perSecond('ScriptDuration', m0, m1, measureMs),
    styleMsPerS: perSecond('RecalcStyleDuration', m0, m1, measureMs),
    layoutMsPerS: perSecond('LayoutDuration', m0, m1, measureMs),
    layouts: m1.LayoutCount - m0.LayoutCount,
    layers,
    styleRecalcs: m1.RecalcStyleCount - m0.RecalcStyleCount,
    handlerP99Ms: counters.handlerP99,
    frameP99Ms: counters.renderP99,
    ticks: counters.ticks,
    frames: counters.frames,
    longFrames,
    mutationsPerTick: counters.ticks ? counters.mutations / counters.ticks : 0,
    idleTaskMsPerS: perSecond('TaskDuration', i0, i1, idleMs),
    idleThreadMsPerS: perSecond('ThreadTime', i0, i1, idleMs),
    loadAverage: (load0 + load1) / 2,
  };
  results.push(result);
  assert.equal(counters.ticks, events, `${variant}: every status event of the stream reached the page`);
  // Under the page's content policy the paint worker draws every canvas.
  assert.deepEqual(paint, { worker: true, drawnDirectly: 0 }, `${variant}: canvases drawn by the paint worker`);
  assert.deepEqual(errors, []);
  const scale = viewport.width > 1152 ? 1.5 : 1;
  const over =
    result.layouts > maxLayouts * scale || result.mutationsPerTick > maxMutationsPerTick * scale || result.layers > maxCompositedLayers;
  if (over) await saveTrace(page, `page-perf-${variant}-${result.size}.trace.json`);
  assert.ok(result.layouts <= maxLayouts * scale, `${variant} ${result.size}: ${result.layouts} layouts in 10 s`);
  assert.ok(result.layers <= maxCompositedLayers, `${variant} ${result.size}: ${result.layers} composited layers`);
  assert.ok(
    result.mutationsPerTick <= maxMutationsPerTick * scale,
    `${variant} ${result.size}: ${result.mutationsPerTick.toFixed(1)} mutation records per event`,
  );
  await page.close();
  return result;
}

for (const variant of ['keypad', 'glyph', 'lumen', 'blocks']) {
  test(`${variant} at 1152 x 720 under 60 status events a second`, async () => {
    await measure(variant, { width: 1152, height: 720 });
  });
}

for (const variant of ['keypad', 'glyph', 'lumen', 'blocks']) {
  test(`${variant} at 2304 x 1440 under 60 status events a second`, async () => {
    await measure(variant, { width: 2304, height: 1440 });
  });
}

test('the playheads stay on their steps when a page shows 32 steps', async () => {
  const page = await browser.newPage({ viewport: { width: 1152, height: 720 } });
  await page.goto(host.url);
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
  // The steps' width changes while the grid's width does not.
  await page.locator('.density').click();
  await page.locator('.density', { hasText: '32/page' }).waitFor();
  host.command('synth 0');
  await page.waitForTimeout(300);
  const linesBefore = host.lines.length;
  host.command('synth 3');
  const done = await lineAfter(linesBefore, 'synth done ', 20000);
  await page.waitForTimeout(300);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await playheadsShow(page, JSON.parse(done.slice('synth done '.length)).pos, 32);
  host.command('push');
  await page.close();
});

test('a knob the stream moves is painted on a canvas while it moves, and drawn by its style again once it stands still', async () => {
  const page = await browser.newPage({ viewport: { width: 1152, height: 720 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(host.url);
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
  // A look that paints its faces as rings with a pointer.
  await useVariant(page, 'lumen');
  const tune = page.locator('.knobs:not([data-away]) .ctl[data-param="bd_c_tune"]');
  const face = () =>
    tune.evaluate(async (el) => {
      const canvas = el.querySelector('.face-ink');
      let inked = 0;
      const pixels = canvas === null ? null : await window.__tavroPaint.pixels(canvas);
      if (pixels !== null) {
        for (let k = 3; k < pixels.data.length; k += 4) if (pixels.data[k] > 8) ++inked;
      }
      return {
        painted: el.hasAttribute('data-painted'),
        inked,
        shown: el.faceValue,
        style: Number(getComputedStyle(el.querySelector('.ctl-face')).getPropertyValue('--v')),
        value: Number(el.getAttribute('aria-valuenow')) / Number(el.getAttribute('aria-valuemax')),
      };
    });
  assert.equal((await face()).painted, false, 'a knob that stands still is drawn by its style');
  host.command('synth 0');
  await page.waitForTimeout(300);
  const linesBefore = host.lines.length;
  host.command('synth 3');
  await page.waitForTimeout(1500);
  const moving = await face();
  assert.ok(moving.painted && moving.inked > 0, `the moving knob is painted (${JSON.stringify(moving)})`);
  assert.ok(Math.abs(moving.shown - moving.value) < 1e-3, `the painted face shows the knob's value (${JSON.stringify(moving)})`);
  await lineAfter(linesBefore, 'synth done ', 20000);
  await page.waitForFunction(
    () => !document.querySelector('.knobs:not([data-away]) .ctl[data-param="bd_c_tune"]').hasAttribute('data-painted'),
    null,
    { timeout: 6000 },
  );
  const still = await face();
  assert.equal(still.inked, 0, 'no canvas is left on the face');
  assert.ok(Math.abs(still.style - still.value) < 1e-3, `the style draws the last value (${JSON.stringify(still)})`);
  assert.deepEqual(errors, []);
  host.command('push');
  await page.close();
});
