// Fails when resources/webui.bin is not what the current page sources build:
// bundles into a scratch folder and compares with the decoded stored page.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { decodeStoredPage, pageFromBundle, webDir } from './storedPage.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'tavro-page-'));
try {
  await build({ root: webDir, logLevel: 'warn', build: { outDir: scratch, emptyOutDir: true } });
  const page = pageFromBundle(scratch);
  const stored = decodeStoredPage();
  if (!page.equals(stored)) {
    console.error('check-stored: resources/webui.bin is out of date; run "npm run build" in web/ and commit it');
    process.exitCode = 1;
  } else {
    console.log(`check-stored: resources/webui.bin matches the page sources (${page.length} bytes)`);
  }
} catch (error) {
  console.error(`check-stored: ${error.message}`);
  process.exitCode = 1;
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
