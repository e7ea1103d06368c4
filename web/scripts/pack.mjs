// Makes the stored page, ../resources/webui.bin (embedded as "webui_bin"),
// from the bundle in dist/ that "vite build" wrote. Run by "npm run build".
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { encodePage, pageFromBundle, storedPath, webDir } from './storedPage.mjs';

try {
  const page = pageFromBundle(join(webDir, 'dist'));
  const stored = encodePage(page);
  writeFileSync(storedPath, stored);
  console.log(`pack: wrote resources/webui.bin (${page.length} bytes of page, ${stored.length} stored)`);
} catch (error) {
  console.error(`pack: ${error.message}`);
  process.exit(1);
}
