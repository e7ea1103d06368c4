// The bank of patterns and the song on a real processor (tavro-bridge-host,
// playing on its own clock), in headless Chromium: two patterns built in
// two slots and found again in the processor's snapshot, a switch queued
// while playing that takes over at the bar, slots copied by drag and by the
// slot's menu, a chain built, reordered and played, undo of each, and the
// strip and the chain editor in every look (screenshots in the test output).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startBridgeHost } from './bridgeHost.mjs';
import { chromiumFlags, openLoadedPage, outputDir } from './chromiumPage.mjs';

const variants = ['keypad', 'glyph', 'lumen', 'blocks'];

let host;
let browser;

before(async () => {
  host = await startBridgeHost({ args: ['--play'], uiSettings: { iface: 'lumen' } });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumFlags });
  mkdirSync(outputDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

function openPage(viewport) {
  return openLoadedPage(browser, host.url, viewport);
}

/** Reloads the page: what it shows then comes from the processor's snapshot. */
async function fromProcessor(page) {
  await page.reload();
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
}

// The page writes to the DOM on its next animation frame.
const drawn = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const cell = (page, lane, step) => page.locator(`.lane[data-lane="${lane}"] .cell[data-step="${step}"]:not(.fcell)`);
const slot = (page, n) => page.locator(`.slot[data-slot="${n}"]`);
const row = (page, i) => page.locator(`.chain-row[data-entry="${i}"]`);

async function litSteps(page, lane) {
  await drawn(page);
  return page
    .locator(`.lane[data-lane="${lane}"] .cell:not(.fcell)[aria-pressed="true"]`)
    .evaluateAll((els) => els.map((el) => Number(el.dataset.step)).filter((s) => s < 16));
}

async function clearLanes(page) {
  for (let lane = 0; lane < 11; ++lane) {
    await cell(page, lane, 0).focus();
    await page.keyboard.press('Control+Backspace');
  }
}

/** Every slot's marks, as the strip shows them. */
async function strip(page) {
  await drawn(page);
  return page.locator('.slot').evaluateAll((els) =>
    els.map((el) => ({
      used: el.hasAttribute('data-used'),
      current: el.hasAttribute('data-current'),
      playing: el.hasAttribute('data-playing'),
      queued: el.hasAttribute('data-queued'),
    })),
  );
}

const slotsWhere = (marks, key) => marks.flatMap((m, i) => (m[key] ? [i] : []));

async function chain(page) {
  await drawn(page);
  return page
    .locator('.chain-row:not([hidden])')
    .evaluateAll((rows) =>
      rows.map((r) => [r.querySelector('.chain-name').textContent, Number(r.querySelector('.chain-times').getAttribute('aria-valuenow'))]),
    );
}

/** Drags with the mouse from the middle of one element to the middle of another. */
async function drag(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
}

async function stop(page) {
  if ((await page.locator('.play').getAttribute('aria-pressed')) === 'true') await page.locator('.play').click();
  await page.locator('.play[aria-pressed="false"]').waitFor({ timeout: 5000 });
}

describe('the bank and the song on a real processor', () => {
  test('two patterns in two slots; a switch queued while playing takes over at the bar, by click and by key', async () => {
    const { page, errors } = await openPage();
    await clearLanes(page);
    for (const step of [0, 4, 8, 12]) await cell(page, 0, step).click();
    await slot(page, 1).click();
    await page.locator('.slot[data-slot="1"][data-current]').waitFor({ timeout: 5000 });
    assert.deepEqual(await litSteps(page, 0), [], 'A2 starts empty');
    for (const step of [4, 12]) await cell(page, 1, step).click();
    await page.locator('.slot[data-slot="0"][data-used]').waitFor({ timeout: 5000 });
    await page.locator('.slot[data-slot="1"][data-used]').waitFor({ timeout: 5000 });

    await fromProcessor(page);
    let marks = await strip(page);
    assert.deepEqual(slotsWhere(marks, 'current'), [1], 'the processor edits A2');
    assert.deepEqual(slotsWhere(marks, 'used').slice(0, 2), [0, 1]);
    assert.deepEqual(await litSteps(page, 1), [4, 12]);
    await slot(page, 0).click();
    await page.locator('.slot[data-slot="0"][data-current]').waitFor({ timeout: 5000 });
    assert.deepEqual(await litSteps(page, 0), [0, 4, 8, 12], "A1's pattern comes back");
    assert.deepEqual(await litSteps(page, 1), []);

    await page.locator('.switch-at').click();
    await page.getByRole('menuitemradio', { name: 'At the next bar' }).click();
    await page.locator('.play').click();
    await page.locator('.slot[data-slot="0"][data-playing]').waitFor({ timeout: 5000 });
    await slot(page, 1).click();
    // A2 waits for the bar while A1 plays on; then it plays.
    await page.locator('.slot[data-slot="1"][data-queued]').waitFor({ timeout: 5000 });
    marks = await strip(page);
    if (marks[1].queued) assert.deepEqual(slotsWhere(marks, 'playing'), [0], 'A1 plays while A2 waits');
    await page.locator('.slot[data-slot="1"][data-playing]:not([data-queued])').waitFor({ timeout: 8000 });
    assert.deepEqual(slotsWhere(await strip(page), 'queued'), []);
    assert.deepEqual(await litSteps(page, 1), [4, 12], 'the grid shows A2 from the click on');
    for (const variant of variants) {
      await page.evaluate((v) => (document.body.dataset.iface = v), variant);
      await drawn(page);
      await page.locator('.bank').screenshot({ path: join(outputDir, `songs-${variant}-strip-playing.png`) });
    }
    await page.evaluate(() => (document.body.dataset.iface = 'lumen'));

    // Alt+1 queues A1 again.
    await page.keyboard.press('Alt+Digit1');
    await page.locator('.slot[data-slot="0"][data-current]').waitFor({ timeout: 5000 });
    await page.locator('.slot[data-slot="0"][data-playing]').waitFor({ timeout: 8000 });
    // Alt+Shift+3 chooses B3, an empty slot; stopped, it takes over at once.
    await stop(page);
    await page.keyboard.press('Alt+Shift+Digit3');
    await page.locator('.slot[data-slot="10"][data-current]').waitFor({ timeout: 5000 });
    assert.deepEqual(await litSteps(page, 0), []);
    await fromProcessor(page);
    assert.deepEqual(slotsWhere(await strip(page), 'current'), [10]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('slots copied by a drag and by the slot menu, renamed, cleared, and every step undone', async () => {
    const { page, errors } = await openPage();
    await slot(page, 2).click();
    await page.locator('.slot[data-slot="2"][data-current]').waitFor({ timeout: 5000 });
    await clearLanes(page);
    for (const step of [1, 3, 5]) await cell(page, 7, step).click();

    // A3 dragged onto B5: B5 holds the same steps.
    await drag(page, slot(page, 2), slot(page, 12));
    await page.locator('.slot[data-slot="12"][data-used]').waitFor({ timeout: 5000 });
    assert.deepEqual(slotsWhere(await strip(page), 'current'), [2], 'a drag copies, it does not choose');
    // The slot menu: copy A3, paste into B6; then rename B6.
    await slot(page, 2).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Copy' }).click();
    await slot(page, 13).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Paste A3' }).click();
    await page.locator('.slot[data-slot="13"][data-used]').waitFor({ timeout: 5000 });
    await slot(page, 13).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Rename…' }).click();
    await page.getByRole('dialog').getByLabel('Name').fill('Hats');
    await page.getByRole('dialog').getByRole('button', { name: 'Save' }).click();
    await page.locator('.slot[data-slot="13"][aria-label^="B6 Hats"]').waitFor({ timeout: 5000 });
    // Ctrl+click copies the pattern edited (A3) into B7.
    await slot(page, 14).click({ modifiers: ['Control'] });
    await page.locator('.slot[data-slot="14"][data-used]').waitFor({ timeout: 5000 });

    await fromProcessor(page);
    for (const n of [12, 13, 14]) {
      await slot(page, n).click();
      await page.locator(`.slot[data-slot="${n}"][data-current]`).waitFor({ timeout: 5000 });
      assert.deepEqual(await litSteps(page, 7), [1, 3, 5], `slot ${n} holds A3's hats`);
    }
    assert.match(await slot(page, 13).getAttribute('aria-label'), /^B6 Hats/);

    // Clearing the slot edited (B7) empties the grid; undo brings it back.
    await slot(page, 14).focus();
    await page.keyboard.press('Delete');
    await page.locator('.slot[data-slot="14"]:not([data-used])').waitFor({ timeout: 5000 });
    assert.deepEqual(await litSteps(page, 7), []);
    await page.keyboard.press('Control+z');
    await page.locator('.slot[data-slot="14"][data-used]').waitFor({ timeout: 5000 });
    assert.deepEqual(await litSteps(page, 7), [1, 3, 5]);
    // Undone lane edits of A3 land in A3 although B7 is edited.
    await slot(page, 2).click();
    await page.locator('.slot[data-slot="2"][data-current]').waitFor({ timeout: 5000 });
    await cell(page, 7, 9).click();
    await slot(page, 14).click();
    await page.locator('.slot[data-slot="14"][data-current]').waitFor({ timeout: 5000 });
    await page.keyboard.press('Control+z');
    await page.locator('.status-box', { hasText: 'Undone: paint CH 10 (A3)' }).waitFor({ timeout: 5000 });
    assert.deepEqual(await litSteps(page, 7), [1, 3, 5], 'B7 is as it was');

    await fromProcessor(page);
    assert.deepEqual(slotsWhere(await strip(page), 'current'), [14]);
    await slot(page, 2).click();
    await page.locator('.slot[data-slot="2"][data-current]').waitFor({ timeout: 5000 });
    assert.deepEqual(await litSteps(page, 7), [1, 3, 5], "A3's step 10 was undone in the processor");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a chain built, reordered and played; undo takes the chain back', async () => {
    const { page, errors } = await openPage();
    await slot(page, 0).click();
    await page.locator('.slot[data-slot="0"][data-current]').waitFor({ timeout: 5000 });
    await page.locator('.tab[data-tab="song"]').click();
    // Whatever an earlier test left.
    while ((await page.locator('.chain-row:not([hidden])').count()) > 0) await row(page, 0).locator('.chain-remove').click();

    await page.locator('.chain-add').click();
    await page.locator('.chain-add-other').click();
    await page.getByRole('menuitem', { name: /^A2/ }).click();
    // A slot dragged from the strip onto the chain's end.
    await drag(page, slot(page, 13), page.locator('.chain-box'));
    assert.deepEqual(await chain(page), [
      ['A1', 1],
      ['A2', 1],
      ['B6 Hats', 1],
    ]);
    await row(page, 1).locator('.chain-more').click();
    await row(page, 1).locator('.chain-more').click();
    await row(page, 2).locator('.chain-times').focus();
    await page.keyboard.press('ArrowUp');
    // The third entry dragged by its grip onto the first.
    await drag(page, row(page, 2).locator('.chain-grip'), row(page, 0));
    assert.deepEqual(await chain(page), [
      ['B6 Hats', 2],
      ['A1', 1],
      ['A2', 3],
    ]);
    // Alt+Down moves the focused entry down.
    await row(page, 0).locator('.chain-slot').focus();
    await page.keyboard.press('Alt+ArrowDown');
    assert.deepEqual(
      (await chain(page)).map(([name]) => name),
      ['A1', 'B6 Hats', 'A2'],
    );
    await page.keyboard.press('Control+z');
    assert.deepEqual(
      (await chain(page)).map(([name]) => name),
      ['B6 Hats', 'A1', 'A2'],
      'undo of the move',
    );
    await page.keyboard.press('Control+z');
    assert.deepEqual(
      (await chain(page)).map(([name]) => name),
      ['A1', 'A2', 'B6 Hats'],
      'undo of the drag',
    );
    await page.keyboard.press('Control+Shift+z');
    await page.waitForTimeout(200);

    await fromProcessor(page);
    await page.locator('.tab[data-tab="song"]').click();
    assert.deepEqual(await chain(page), [
      ['B6 Hats', 2],
      ['A1', 1],
      ['A2', 3],
    ]);

    await page.locator('.song-on').click();
    await page.locator('.play').click();
    await page.locator('.chain-row[data-entry="0"][data-playing]').waitFor({ timeout: 8000 });
    await page.locator('.song-pos', { hasText: 'Song 1/3' }).waitFor({ timeout: 5000 });
    assert.match(await row(page, 0).locator('.chain-rep').textContent(), /^[12] of 2$/);
    // The song plays entry after entry: B6 twice, then A1.
    await page.locator('.chain-row[data-entry="1"][data-playing]').waitFor({ timeout: 10000 });
    await page.locator('.slot[data-slot="0"][data-playing]').waitFor({ timeout: 5000 });
    for (const variant of variants) {
      await page.evaluate((v) => (document.body.dataset.iface = v), variant);
      await drawn(page);
      await page.locator('.sound').screenshot({ path: join(outputDir, `songs-${variant}-chain-playing.png`) });
    }
    await page.evaluate(() => (document.body.dataset.iface = 'lumen'));
    await stop(page);
    await page.locator('.song-on').click();
    await page.locator('.song-pos').waitFor({ state: 'hidden', timeout: 5000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the strip and the chain editor in every look, wide and compact', async () => {
    const { page, errors } = await openPage();
    for (const variant of variants) {
      await page.evaluate((v) => (document.body.dataset.iface = v), variant);
      // At zoom 1 and 2 (the window twice as large): the page scales, nothing moves out of its place.
      for (const { zoom, width, height, name } of [
        { zoom: 1, width: 1152, height: 720, name: 'wide' },
        { zoom: 2, width: 2304, height: 1440, name: 'wide-zoom-2' },
      ]) {
        await page.setViewportSize({ width, height });
        await page.locator('.tab[data-tab="song"]').click();
        await drawn(page);
        await page.screenshot({ path: join(outputDir, `songs-${variant}-${name}.png`) });
        // Every slot is a target of its own, inside the toolbar; every chain row shows whole inside the chain.
        const fits = await page.evaluate((min) => {
          const inside = (r, box) => r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom;
          const bar = document.querySelector('.toolbar').getBoundingClientRect();
          const chain = document.querySelector('.song-view').getBoundingClientRect();
          const slots = [...document.querySelectorAll('.slot, .switch-at')].map((el) => el.getBoundingClientRect());
          const rows = [...document.querySelectorAll('.chain-row')].map((el) => el.getBoundingClientRect());
          return {
            strip: slots.every((r) => r.width >= min && r.height >= min && inside(r, bar)),
            chain: rows.length > 0 && rows.every((r) => r.height >= min && inside(r, chain)),
          };
        }, 20 * zoom);
        assert.deepEqual(fits, { strip: true, chain: true }, `${variant} at zoom ${zoom}: the strip fits the toolbar, the rows the chain`);
      }

      await page.setViewportSize({ width: 576, height: 360 });
      await page.locator('.ctab[data-ctab="pattern"]').click();
      await drawn(page);
      await page.screenshot({ path: join(outputDir, `songs-${variant}-compact.png`) });
      assert.equal(await slot(page, 15).isVisible(), true, `${variant}: all sixteen slots show in the compact pattern tab`);
      await page.locator('.ctab[data-ctab="song"]').click();
      await drawn(page);
      assert.equal(await page.locator('.song-view').isVisible(), true, `${variant}: the compact Song tab shows the chain`);
      assert.equal(await page.locator('.sound .tabs').isVisible(), false);
      await page.screenshot({ path: join(outputDir, `songs-${variant}-compact-song.png`) });
      await page.locator('.ctab[data-ctab="sound"]').click();
      await drawn(page);
      assert.equal(await page.locator('.song-view').isVisible(), false, `${variant}: the Sound tab shows the instrument`);
      assert.equal(await page.locator('.inst-view').isVisible(), true);
      await page.locator('.ctab[data-ctab="pattern"]').click();
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});
