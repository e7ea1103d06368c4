// The real page against the real bridge on a real processor, in headless
// Chromium: the page loads under its content policy with 64 KiB of
// user-interface settings, reads them and the tempo from the snapshot, and
// pages from anywhere else cannot reach the bridge.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startBridgeHost } from './bridgeHost.mjs';

const outputDir = process.env.TAVRO_TEST_OUTPUT ?? join(process.cwd(), '..', 'build', 'test-output');
const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

let host;
let context;
let profileDir;

before(async () => {
  // The page's own settings can be any size: 64 KiB of them.
  host = await startBridgeHost({ uiSettings: { iface: 'glyph', notes: 'n'.repeat(64 * 1024) } });
  profileDir = mkdtempSync(join(tmpdir(), 'tavro-chromium-'));
  context = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    viewport: { width: 1152, height: 720 },
  });
});

after(async () => {
  await context?.close();
  await host?.stop();
  if (profileDir) rmSync(profileDir, { recursive: true, force: true });
});

function watchForErrors(page) {
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  return errors;
}

test('the page loads with 64 KiB of settings, reads them from the snapshot and says it is up', async () => {
  const page = await context.newPage();
  const errors = watchForErrors(page);

  const response = await page.goto(host.url);
  assert.equal(response.status(), 200);
  assert.ok(host.url.length < 200, 'the start URL carries no settings');
  assert.equal(await page.locator('h1').textContent(), 'Tavro');
  await page.waitForFunction(() => document.body.dataset.iface === 'glyph', null, { timeout: 10000 });

  // The snapshot gives the tempo 120.
  await page.locator('#status', { hasText: '120 BPM' }).waitFor({ timeout: 10000 });
  assert.ok(host.calls.includes('getState'));
  await host.waitForLine((line) => line === 'call panelNote');
  assert.equal(host.calls.filter((name) => name === 'panelNote').length, 1, 'one note when the page is up');

  mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: join(outputDir, 'page-bridge.png') });

  assert.deepEqual(errors, [], 'the page ran under its content policy without errors');
  await page.close();
});

test('the same server under another host name refuses the page', async () => {
  const page = await context.newPage();
  const url = new URL(host.url);

  const response = await page.goto(host.url.replace(url.hostname, 'localhost'));
  assert.equal(response.status(), 403);

  // Numeric spellings of the loopback address never reach the server as
  // such: the browser rewrites them to 127.0.0.1 (the C++ tests send them raw).
  for (const name of ['0x7f.1', '2130706433', '127.1']) {
    const aliased = await page.goto(host.url.replace(url.hostname, name));
    assert.equal(new URL(aliased.url()).hostname, '127.0.0.1', name);
  }
  await page.close();
});

test('a page from another origin cannot reach the bridge, even with the secret', async () => {
  const pageUrl = new URL(host.url);
  const bridgeUrl = `ws://${pageUrl.host}/bridge?token=${pageUrl.searchParams.get('token')}`;

  // Another local site, as a hostile page in the user's browser would be.
  const probe = `<!doctype html><title>probe</title><script>
    const results = {};
    const socket = new WebSocket(${JSON.stringify(bridgeUrl)});
    socket.onopen = () => { results.socket = 'open'; };
    socket.onclose = () => { results.socket ??= 'refused'; };
    fetch(${JSON.stringify(host.url)}).then(
      (r) => r.text().then(() => { results.fetch = 'read'; }),
      () => { results.fetch = 'blocked'; });
    window.probeResults = results;
  </script>`;
  const server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end(probe);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  try {
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.probeResults?.socket && window.probeResults?.fetch, null, {
      timeout: 10000,
    });
    const results = await page.evaluate(() => window.probeResults);
    assert.deepEqual(results, { socket: 'refused', fetch: 'blocked' });
    await page.close();
  } finally {
    server.close();
  }
});
