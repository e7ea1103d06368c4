// How busy 60 status events a second make the page, per interface variant,
// in headless Chromium: the bridge host sends a seeded synthetic stream
// ("synth"): every lane moving at its own length, hits, peaks, two
// parameters changing every event and the fill state cycling. Measured over
// 10 s after 2 s of warm-up with the debugging protocol's Performance
// metrics and the page's own counters (window.__tavroPerf). The figures are
// written to the test output (page-perf.json) and printed; only what must
// hold whatever the machine's speed is asserted: every event of the stream
// reached the page and the last positions are the ones shown.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startBridgeHost } from './bridgeHost.mjs';

const outputDir = process.env.TAVRO_TEST_OUTPUT ?? join(process.cwd(), '..', 'build', 'test-output');
const warmUpMs = 2000;
const measureMs = 10000;
const idleMs = 5000;
const idleSettleMs = 3000;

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
    console.log(
      'variant  size       task ms/s  thread ms/s  renderer ms/s  script ms/s  style ms/s  layouts/10s  handler p99  frame p99  ticks  long  idle task ms/s  idle thread ms/s',
    );
    for (const r of results) {
      console.log(
        `${r.variant.padEnd(8)} ${r.size.padEnd(10)} ${r.taskMsPerS.toFixed(1).padStart(9)}  ${r.threadMsPerS.toFixed(1).padStart(11)}  ` +
          `${r.processMsPerS.toFixed(1).padStart(13)}  ${r.scriptMsPerS.toFixed(1).padStart(11)}  ` +
          `${r.styleMsPerS.toFixed(1).padStart(10)}  ${String(r.layouts).padStart(11)}  ${r.handlerP99Ms.toFixed(3).padStart(11)}  ` +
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

async function measure(variant, viewport) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(host.url);
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
  if ((await page.evaluate(() => document.body.dataset.iface)) !== variant) {
    await page.locator('.settings-btn').click();
    await page.locator(`.variant-choice[data-variant="${variant}"] input`).check();
    await page.getByRole('dialog').getByRole('button', { name: 'Close', exact: true }).click();
  }
  // The synthetic stream plays a pattern of its own; show the lanes' first page.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable', { timeMetrics: 'threadTicks' });

  const seconds = (warmUpMs + measureMs) / 1000 + 0.5;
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
  await page.waitForTimeout(measureMs);
  const m1 = await metrics(cdp);
  // The stream's last event: the host prints its positions when it ends.
  const done = await lineAfter(linesBefore, 'synth done ', 20000);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const counters = await page.evaluate(() => {
    const p = window.__tavroPerf;
    return { handlerP99: p.handlerP99, renderP99: p.renderP99, frames: p.frames, ticks: p.ticks, longFrames: p.longFrames, mutations: p.mutations };
  });
  const last = JSON.parse(done.slice('synth done '.length));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const shown = await page.evaluate(() =>
    [...document.querySelectorAll('.lane')].map((lane) => {
      const head = lane.querySelector('.playhead');
      const away = lane.querySelector('.lane-away').textContent;
      const cells = lane.querySelector('.cells');
      const cols = Number(getComputedStyle(cells).getPropertyValue('--cols')) || 16;
      const width = cells.getBoundingClientRect().width / cols;
      const x = Number(/translate3d\(([-\d.]+)px/.exec(head.style.transform)?.[1] ?? NaN);
      return { visible: head.style.opacity === '1', step: Math.round(x / width), away };
    }),
  );
  last.pos.forEach((pos, i) => {
    const s = shown[i];
    if (pos >= 0 && pos < 16) assert.ok(s.visible && s.step === pos, `lane ${i}: playhead at ${s.step}, last position ${pos}`);
    else if (pos >= 16) assert.equal(s.away, `▸${pos + 1}`, `lane ${i} plays on another page`);
  });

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
    styleRecalcs: m1.RecalcStyleCount - m0.RecalcStyleCount,
    handlerP99Ms: counters.handlerP99,
    frameP99Ms: counters.renderP99,
    ticks: counters.ticks,
    frames: counters.frames,
    longFrames: counters.longFrames,
    mutationsPerTick: counters.ticks ? counters.mutations / counters.ticks : 0,
    idleTaskMsPerS: perSecond('TaskDuration', i0, i1, idleMs),
    idleThreadMsPerS: perSecond('ThreadTime', i0, i1, idleMs),
  };
  results.push(result);
  assert.equal(counters.ticks, events, `${variant}: every status event of the stream reached the page`);
  assert.deepEqual(errors, []);
  await page.close();
  return result;
}

for (const variant of ['keypad', 'glyph', 'lumen', 'blocks']) {
  test(`${variant} at 1152 x 720 under 60 status events a second`, async () => {
    await measure(variant, { width: 1152, height: 720 });
  });
}

test('lumen at 2304 x 1440 under 60 status events a second', async () => {
  await measure('lumen', { width: 2304, height: 1440 });
});
