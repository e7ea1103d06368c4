// Turns the bundled page (dist/index.html) into its stored form,
// ../resources/webui.bin, which the program embeds as "webui_bin":
//   1. checks that the page is self-contained (nothing loaded from anywhere),
//   2. adds a Content-Security-Policy that allows exactly its inline script
//      and style (by hash) and connections back to its own origin,
//   3. gzips and scrambles it with the page's own key pair.
// With --check it writes nothing and fails when the stored page differs from
// what the current sources build.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodeEmbedded, encodeEmbedded } from './embeddedData.mjs';

// The page's key pair; panel/PageProvider.cpp holds the same two values.
const pageKey1 = 0x04358bed07845b30n;
const pageKey2 = 0xb09ddd7bb7480981n;

const webDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const bundlePath = join(webDir, 'dist', 'index.html');
const storedPath = join(webDir, '..', 'resources', 'webui.bin');

function fail(message) {
  console.error(`pack: ${message}`);
  process.exit(1);
}

function hashesOf(html, tag) {
  const pattern = new RegExp(`<${tag}\\b[^>]*>([\\s\\S]*?)</${tag}>`, 'g');
  return [...html.matchAll(pattern)].map(
    (match) => `'sha256-${createHash('sha256').update(match[1], 'utf8').digest('base64')}'`,
  );
}

function withContentPolicy(html) {
  const external = [
    /<script\b[^>]*\bsrc\s*=/i,
    /<link\b[^>]*\brel\s*=\s*["']?(stylesheet|modulepreload|preload)/i,
    /@import\b/i,
    /url\(\s*["']?(https?:|\/\/)/i,
  ];
  for (const pattern of external) {
    if (pattern.test(html)) fail(`the bundled page is not self-contained (${pattern})`);
  }

  const scripts = hashesOf(html, 'script');
  const styles = hashesOf(html, 'style');
  if (scripts.length === 0) fail('the bundled page has no inline script');

  const policy = [
    "default-src 'none'",
    `script-src ${scripts.join(' ')}`,
    `style-src ${styles.length ? styles.join(' ') : "'none'"}`,
    "connect-src 'self'",
    'img-src data:',
    'font-src data:',
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');

  const head = html.indexOf('<head>');
  if (head < 0) fail('the bundled page has no <head>');
  const at = head + '<head>'.length;
  return `${html.slice(0, at)}\n    <meta http-equiv="Content-Security-Policy" content="${policy}" />${html.slice(at)}`;
}

const page = Buffer.from(withContentPolicy(readFileSync(bundlePath, 'utf8')), 'utf8');

if (process.argv.includes('--check')) {
  let stored;
  try {
    stored = decodeEmbedded(readFileSync(storedPath), pageKey1, pageKey2);
  } catch (error) {
    fail(`cannot decode ${storedPath}: ${error.message}`);
  }
  if (!page.equals(stored)) {
    fail('resources/webui.bin is out of date; run "npm run build" in web/ and commit it');
  }
  console.log(`pack: resources/webui.bin matches the page sources (${page.length} bytes)`);
} else {
  const encoded = encodeEmbedded(page, pageKey1, pageKey2);
  writeFileSync(storedPath, encoded);
  console.log(`pack: wrote resources/webui.bin (${page.length} bytes of page, ${encoded.length} stored)`);
}
