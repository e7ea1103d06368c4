// What the page tests share: headless Chromium's switches, the folder the
// screenshots go to, and a page opened on the bridge host and loaded.
import { join } from 'node:path';

export const outputDir = process.env.TAVRO_TEST_OUTPUT ?? join(process.cwd(), '..', 'build', 'test-output');
export const chromiumFlags = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'];

/** Collects the page's console errors and uncaught exceptions. */
export function watchForErrors(page) {
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  return errors;
}

/** A new page of `browser` on `url`, once the page says it has loaded. */
export async function openLoadedPage(browser, url, viewport = { width: 1152, height: 720 }, initScript = null) {
  const page = await browser.newPage({ viewport });
  const errors = watchForErrors(page);
  if (initScript !== null) await page.addInitScript(initScript);
  await page.goto(url);
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
  return { page, errors };
}
