// Every look readable and every control named, checked with axe-core in
// headless Chromium on the real page over the real bridge: in each of the
// four looks at zoom 0.5, 1 and 2, the page as it opens and then with every
// menu and every dialog open in turn, axe's contrast rules (text against what
// it is drawn on, WCAG AA) and its naming rules (every button, field, menu
// item, dialog and slider has a name a screen reader can say) find nothing.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startBridgeHost } from './bridgeHost.mjs';
import { chromiumFlags, outputDir } from './chromiumPage.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The rules that say whether text can be read and whether a control can be
// named (axe's rule ids).
const rules = [
  'color-contrast',
  'link-in-text-block',
  'button-name',
  'link-name',
  'input-button-name',
  'label',
  'select-name',
  'image-alt',
  'svg-img-alt',
  'aria-command-name',
  'aria-dialog-name',
  'aria-input-field-name',
  'aria-meter-name',
  'aria-progressbar-name',
  'aria-toggle-field-name',
  'aria-tooltip-name',
  'aria-treeitem-name',
  'frame-title',
];

const variants = ['keypad', 'glyph', 'lumen', 'blocks'];
const zooms = [
  { zoom: 0.5, width: 576, height: 360 },
  { zoom: 1, width: 1152, height: 720 },
  { zoom: 2, width: 2304, height: 1440 },
];

let host;
let browser;

before(async () => {
  host = await startBridgeHost({ uiSettings: { iface: 'lumen', kitAsk: true } });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumFlags });
  mkdirSync(outputDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const drawn = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** What axe finds against the rules, as lines a person can act on. */
async function problems(page, where) {
  await drawn(page);
  const result = await page.evaluate(
    (options) => window.axe.run(document, { runOnly: { type: 'rule', values: options.rules }, resultTypes: ['violations', 'incomplete'] }),
    { rules },
  );
  const found = [];
  // axe leaves text whose colours it could measure but which hardly differ
  // from its background (1:1, say) "to review", in case it is meant to be
  // unseen; nothing on this page is, so that is a fault too.
  for (const unsure of result.incomplete)
    for (const node of unsure.nodes)
      if (unsure.id === 'color-contrast' && node.any.some((check) => /contrast ratio/.test(check.message)))
        found.push(`${where}: ${unsure.id}: ${node.target.join(' ')}: ${node.any.map((check) => check.message).join(' ')}`);
  for (const violation of result.violations)
    for (const node of violation.nodes)
      found.push(`${where}: ${violation.id}: ${node.target.join(' ')}: ${(node.failureSummary ?? '').replace(/\s+/g, ' ').trim()}`);
  return found;
}

const visible = async (locator) => (await locator.count()) > 0 && (await locator.first().isVisible());

/** Closes whatever is open (a menu, then a dialog), as the user does with Escape. */
async function closeAll(page) {
  for (let i = 0; i < 3; ++i) {
    if (!(await visible(page.locator('[role="menu"], [role="dialog"], dialog[open]')))) return;
    await page.keyboard.press('Escape');
    await drawn(page);
  }
  assert.equal(await visible(page.locator('[role="menu"], [role="dialog"], dialog[open]')), false, 'Escape closed what was open');
}

/** Opens a menu item of a menu that is open. */
const item = (page, name) => page.getByRole('menuitem', { name, exact: true }).click();

/**
 * Every menu and dialog the page has: a name, what is clicked (or pressed)
 * to open it, and what is chosen then. One whose opener this layout does not
 * show (the compact layout folds some into its tabs and its menu) is left for
 * the layouts that show it.
 */
function openers(compact) {
  const fileMenu = compact ? '.more' : '.file';
  const click = (selector, options) => ({ selector, open: (page) => page.locator(selector).first().click(options) });
  const then = (selector, choose) => ({
    selector,
    open: async (page) => {
      await page.locator(selector).first().click();
      await choose(page);
    },
  });
  return [
    ['the File menu', click(fileMenu)],
    ['the Kit menu', click('.kit')],
    ['the Fill every menu', click('.every')],
    ['the tempo source menu', click('.sync-open')],
    ['the recent messages', click('.status-box')],
    ['the lane menu', click('.lane-menu')],
    ["a lane head's rate menu", click('.lane-rate')],
    ['the sound source menu', click('.src-chip')],
    ["a pattern slot's menu", click('.slot[data-slot="0"]', { button: 'right' })],
    ['the menu of when a switch happens', click('.switch-at')],
    ["a step's menu", click('.lane[data-lane="0"] .cell[data-step="0"]:not(.fcell)', { button: 'right' })],
    ['the settings', click('.settings-btn')],
    [
      'the shortcuts',
      compact
        ? then('.more', (page) => page.getByRole('menuitem', { name: /^Shortcuts…/ }).click())
        : { selector: null, open: (page) => page.keyboard.press('?') },
    ],
    [
      "a step's details",
      {
        selector: '.lane[data-lane="1"] .cell[data-step="2"]:not(.fcell)',
        open: (page) => page.locator('.lane[data-lane="1"] .cell[data-step="2"]:not(.fcell)').dblclick(),
      },
    ],
    ['the loop export', then(fileMenu, (page) => item(page, 'Export loop…'))],
    ['the random steps', then('.lane-menu', (page) => item(page, 'Random…'))],
    ['the question before a kit loads over edits', then('.kit', (page) => page.getByRole('menuitemradio', { name: 'Warehouse' }).click())],
    ['the kit name asked for', then('.kit', (page) => item(page, 'Save as…'))],
    [
      "a pattern's name asked for",
      {
        selector: '.slot[data-slot="0"]',
        open: async (page) => {
          await page.locator('.slot[data-slot="0"]').click({ button: 'right' });
          await page.getByRole('menuitem', { name: /^Rename…/ }).click();
        },
      },
    ],
  ];
}

test('every look at zoom 0.5, 1 and 2, with every menu and dialog open in turn: nothing unreadable, nothing unnamed', async () => {
  const page = await browser.newPage({ viewport: { width: 1152, height: 720 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(host.url);
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
  await page.evaluate(axeSource);
  // A sound that differs from its kit, so that loading another one asks first.
  await page.locator('.fxm .ctl[data-param="rev_decay"]').focus();
  await page.keyboard.press('ArrowUp');

  const found = [];
  for (const variant of variants) {
    await page.setViewportSize({ width: 1152, height: 720 });
    await page.locator('.settings-btn').click();
    await page.locator(`.variant-choice[data-variant="${variant}"] input`).check();
    await page.getByRole('dialog').getByRole('button', { name: 'Close', exact: true }).click();
    assert.equal(await page.evaluate(() => document.body.dataset.iface), variant);
    for (const z of zooms) {
      await page.setViewportSize({ width: z.width, height: z.height });
      await drawn(page);
      const compact = (await page.evaluate(() => document.body.dataset.layout)) === 'compact';
      const where = `${variant} at ${z.zoom}`;
      found.push(...(await problems(page, `${where}, the page`)));
      for (const [name, opener] of openers(compact)) {
        if (opener.selector !== null && !(await page.locator(opener.selector).first().isVisible())) continue;
        await opener.open(page);
        await page
          .locator('[role="menu"], [role="dialog"], dialog[open]')
          .first()
          .waitFor({ timeout: 5000 })
          .catch(() => assert.fail(`${where}: ${name} did not open`));
        found.push(...(await problems(page, `${where}, ${name}`)));
        await closeAll(page);
      }
    }
  }
  assert.deepEqual(found, [], `${found.length} problems:\n${found.join('\n')}`);
  assert.deepEqual(errors, []);
  await page.close();
});
