// Where the page's frames go under the synthetic status stream: composited
// layers (with their compositing reasons) and the renderer's main-thread
// events per frame, from a trace. A developer's probe beside the
// performance test, not a test:
//   TAVRO_BRIDGE_HOST=../build/tools/tavro-bridge-host node scripts/perf-probe.mjs [variant] [width] [height]
// PROBE_LAYERS=1 lists every drawing layer; PROBE_CSS='...' adds a style
// sheet first (to try a change without building); PROBE_PROFILE=1 samples
// the script; PROBE_TEXT=1 times the canvases' text; PROBE_PLAIN=1 lists
// the values painted on canvases. PROBE_DIRECT=1 has the page draw its
// canvases itself instead of the paint worker (PROBE_TEXT sees only the
// page's own drawing). The trace is kept in /tmp/probe-trace-*.
import { chromium } from 'playwright-core';
import { writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { startBridgeHost } from '../e2e/bridgeHost.mjs';

const variant = process.argv[2] ?? 'lumen';
const width = Number(process.argv[3] ?? 1152);
const height = Number(process.argv[4] ?? 720);
const host = await startBridgeHost({ uiSettings: { iface: variant } });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage({ viewport: { width, height }, bypassCSP: !!process.env.PROBE_CSS });
  if (process.env.PROBE_DIRECT) await page.addInitScript('window.__tavroPaintDirect = true');
  await page.goto(host.url);
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
  if (process.env.PROBE_CSS) await page.addStyleTag({ content: process.env.PROBE_CSS });
  const cdp = await page.context().newCDPSession(page);
  let layers = [];
  cdp.on('LayerTree.layerTreeDidChange', (e) => {
    if (e.layers) layers = e.layers;
  });
  await cdp.send('LayerTree.enable');
  await cdp.send('Performance.enable', { timeMetrics: 'threadTicks' });
  host.command('synth 0');
  await page.waitForTimeout(300);
  host.command('synth 12');
  await page.waitForTimeout(1500);
  const get = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const m0 = await get();
  await page.waitForTimeout(5000);
  const m1 = await get();
  const per = (n) => (((m1[n] - m0[n]) * 1000) / 5).toFixed(1);
  const drawn = layers.filter((l) => l.drawsContent);
  console.log(
    `${variant} ${width}x${height} load ${loadavg()[0].toFixed(2)}: task ${per('TaskDuration')} thread ${per('ThreadTime')} script ${per('ScriptDuration')} style ${per('RecalcStyleDuration')} ms/s, layouts ${m1.LayoutCount - m0.LayoutCount}, layers ${layers.length} (${drawn.length} drawing)`,
  );
  const big = drawn
    .map((l) => ({
      w: Math.round(l.width),
      h: Math.round(l.height),
      reasons: l.compositingReasonIds ?? l.compositingReasons,
      id: l.layerId,
      paints: l.paintCount,
    }))
    .sort((a, b) => b.w * b.h - a.w * a.h);
  writeFileSync(`/tmp/probe-layers-${variant}-${width}.json`, JSON.stringify(layers, null, 1));
  // A layer gone since the tree was read lists as "?".
  const reasons = await Promise.all(
    drawn.slice(0, 400).map((l) =>
      cdp
        .send('LayerTree.compositingReasons', { layerId: l.layerId })
        .then((r) => r.compositingReasonIds.join(','))
        .catch(() => '?'),
    ),
  );
  const byReason = {};
  reasons.forEach((r) => (byReason[r] = (byReason[r] ?? 0) + 1));
  console.log('layers by reason', byReason);
  if (process.env.PROBE_LAYERS) {
    await cdp.send('DOM.getDocument');
    for (let k = 0; k < drawn.length && k < 400; ++k) {
      const l = drawn[k];
      let node = '';
      // A node gone since then lists as "?" too.
      if (l.backendNodeId)
        node = await cdp
          .send('DOM.describeNode', { backendNodeId: l.backendNodeId })
          .then((d) => `${d.node.nodeName}.${(d.node.attributes ?? []).join('=').slice(0, 60)}`)
          .catch(() => '?');
      const t = l.transform ?? [];
      console.log(
        `  ${reasons[k].padEnd(30)} ${Math.round(l.width)}x${Math.round(l.height)} at ${Math.round(t[12] ?? l.offsetX)},${Math.round(t[13] ?? l.offsetY)} paints ${l.paintCount} ${node}`,
      );
    }
  }
  console.log('largest', big.slice(0, 8));
  if (process.env.PROBE_PLAIN) {
    const info = await page.evaluate(async () => {
      const changes = {};
      const mo = new MutationObserver((list) => {
        for (const m of list) {
          const el = m.target.parentElement?.closest('.painted') ?? m.target.closest?.('.painted');
          const k = (el?.className ?? '?') + '|' + (el?.closest('[data-param]')?.dataset.param ?? '');
          changes[k] = (changes[k] ?? 0) + 1;
        }
      });
      for (const t of document.querySelectorAll('.painted-text')) mo.observe(t, { childList: true, characterData: true, subtree: true });
      await new Promise((r) => setTimeout(r, 3000));
      const painted = [...document.querySelectorAll('.painted-text')]
        .filter((t) => t.style.visibility === 'hidden')
        .map((t) => t.parentElement.className + '|' + (t.closest('[data-param]')?.dataset.param ?? ''));
      return { changes, painted };
    });
    console.log(JSON.stringify(info, null, 1));
  }
  if (process.env.PROBE_TEXT) {
    await page.evaluate(() => {
      const p = CanvasRenderingContext2D.prototype;
      const orig = p.fillText;
      const w = (window.__ft = { n: 0, ms: 0, texts: {} });
      p.fillText = function (t, ...rest) {
        const a = performance.now();
        orig.call(this, t, ...rest);
        w.ms += performance.now() - a;
        w.n++;
        const k = this.canvas.parentElement.className + '|' + this.font;
        w.texts[k] = (w.texts[k] ?? 0) + 1;
      };
    });
    await page.waitForTimeout(3000);
    console.log(JSON.stringify(await page.evaluate(() => window.__ft), null, 1));
  }
  if (process.env.PROBE_PROFILE) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    await page.waitForTimeout(3000);
    const { profile } = await cdp.send('Profiler.stop');
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const self = new Map();
    const dt = profile.timeDeltas;
    profile.samples.forEach((id, k) => {
      const n = byId.get(id);
      const key = `${n.callFrame.functionName || '(anon)'}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
      self.set(key, (self.get(key) ?? 0) + (dt[k] ?? 0) / 1000);
    });
    const total = [...self.values()].reduce((a, b) => a + b, 0);
    console.log('profile self ms over 3 s (total', total.toFixed(0), ')');
    for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(`  ${v.toFixed(1).padStart(8)} ${k}`);
  }
  const cats = [
    'devtools.timeline',
    'disabled-by-default-devtools.timeline',
    'disabled-by-default-devtools.timeline.frame',
    'blink',
    'cc',
    'disabled-by-default-devtools.timeline.invalidationTracking',
  ];
  const chunks = [];
  cdp.on('Tracing.dataCollected', (e) => chunks.push(...e.value));
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: cats }, transferMode: 'ReportEvents' });
  await page.waitForTimeout(2000);
  await cdp.send('Tracing.end');
  await done;
  writeFileSync(`/tmp/probe-trace-${variant}-${width}.json`, JSON.stringify(chunks));
  const main = chunks.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const totals = {};
  for (const e of chunks) {
    if (e.ph !== 'X' || !main || e.pid !== main.pid || e.tid !== main.tid) continue;
    const t = (totals[e.name] ??= { n: 0, ms: 0, cpu: 0 });
    t.n++;
    t.ms += (e.dur ?? 0) / 1000;
    t.cpu += (e.tdur ?? 0) / 1000;
  }
  const top = Object.entries(totals)
    .sort((a, b) => b[1].ms - a[1].ms)
    .slice(0, 25);
  const frames = totals['ProxyMain::BeginMainFrame']?.n ?? 1;
  for (const [n, t] of top)
    console.log(
      `  ${n.padEnd(40)} ${String(t.n).padStart(6)} ${(t.ms / 2).toFixed(1).padStart(8)} ms/s wall, ${(t.cpu / frames).toFixed(2).padStart(6)} ms cpu/frame`,
    );
  const inv = chunks.filter(
    (e) =>
      e.name === 'PaintInvalidationTracking' ||
      e.name === 'LayoutInvalidationTracking' ||
      e.name === 'StyleRecalcInvalidationTracking' ||
      e.name === 'ScheduleStyleInvalidationTracking',
  );
  const invBy = {};
  for (const e of inv) {
    const k = `${e.name}:${e.args?.data?.reason ?? ''}:${e.args?.data?.nodeName ?? ''}`;
    invBy[k] = (invBy[k] ?? 0) + 1;
  }
  console.log(
    'invalidations',
    Object.entries(invBy)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 20),
  );
} finally {
  await browser.close();
  await host.stop();
}
