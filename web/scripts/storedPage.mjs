// The page's stored form: the bundled page with its content policy added,
// gzipped and scrambled with the page's own key pair.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodeEmbedded, encodeEmbedded } from './embeddedData.mjs';

// The page's key pair; panel/PageProvider.cpp holds the same two values.
const pageKey1 = 0x04358bed07845b30n;
const pageKey2 = 0xb09ddd7bb7480981n;

export const webDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const storedPath = join(webDir, '..', 'resources', 'webui.bin');

function hashesOf(html, tag) {
  const pattern = new RegExp(`<${tag}\\b[^>]*>([\\s\\S]*?)</${tag}>`, 'g');
  return [...html.matchAll(pattern)].map((match) => `'sha256-${createHash('sha256').update(match[1], 'utf8').digest('base64')}'`);
}

// Checks that the page loads nothing from anywhere and adds a policy that
// allows exactly its own inline script and style (by hash) and connections
// back to its own origin. Throws when the page is not self-contained.
export function withContentPolicy(html) {
  const external = [
    /<script\b[^>]*\bsrc\s*=/i,
    /<link\b[^>]*\brel\s*=\s*["']?(stylesheet|modulepreload|preload)/i,
    /@import\b/i,
    /url\(\s*["']?(https?:|\/\/)/i,
  ];
  for (const pattern of external) {
    if (pattern.test(html)) throw new Error(`the bundled page is not self-contained (${pattern})`);
  }

  const scripts = hashesOf(html, 'script');
  const styles = hashesOf(html, 'style');
  if (scripts.length === 0) throw new Error('the bundled page has no inline script');

  const policy = [
    "default-src 'none'",
    `script-src ${scripts.join(' ')}`,
    `style-src ${styles.length ? styles.join(' ') : "'none'"}`,
    "connect-src 'self'",
    // The paint worker, made by the page's own script from its inlined source.
    'worker-src blob:',
    'img-src data:',
    'font-src data:',
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');

  const head = html.indexOf('<head>');
  if (head < 0) throw new Error('the bundled page has no <head>');
  const at = head + '<head>'.length;
  return `${html.slice(0, at)}\n    <meta http-equiv="Content-Security-Policy" content="${policy}" />${html.slice(at)}`;
}

export function pageFromBundle(bundleDir) {
  return Buffer.from(withContentPolicy(readFileSync(join(bundleDir, 'index.html'), 'utf8')), 'utf8');
}

export function encodePage(page) {
  return encodeEmbedded(page, pageKey1, pageKey2);
}

export function decodeStoredPage() {
  return decodeEmbedded(readFileSync(storedPath), pageKey1, pageKey2);
}
