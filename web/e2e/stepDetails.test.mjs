// Step details on a real processor (tavro-bridge-host) in headless Chromium:
// the step popover's tabs, the value lane's detail tabs, the keys, Humanize,
// sound locks recorded by holding a step and turning a knob (Escape drops
// one, undo takes one back), each checked again in what the processor holds
// after a reload; and the corner marks in every look, with screenshots.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startBridgeHost } from './bridgeHost.mjs';
import { chromiumFlags, openLoadedPage, outputDir } from './chromiumPage.mjs';
import { textContrast } from './contrast.mjs';

let host;
let browser;

before(async () => {
  host = await startBridgeHost({ uiSettings: { iface: 'lumen' } });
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
  await page.waitForTimeout(200);
  await page.reload();
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
}

const cell = (page, lane, step) => page.locator(`.lane[data-lane="${lane}"] .cell[data-step="${step}"]:not(.fcell)`);
const drawn = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const attr = async (locator, name) => {
  await drawn(locator.page());
  return locator.getAttribute(name);
};
const label = (page, lane, step) => attr(cell(page, lane, step), 'aria-label');
const knob = (page, id) => page.locator(`.knobs:not([data-away]) .ctl[data-param="${id}"]`).first();

/** Clears every lane, then turns the given steps of one lane on. */
async function freshLane(page, lane, steps) {
  for (let l = 0; l < 11; ++l) {
    await cell(page, l, 0).focus();
    await page.keyboard.press('Control+Backspace');
  }
  for (const step of steps) await cell(page, lane, step).click();
}

/** Drags a knob up by `pixels`. */
async function dragKnob(page, id, pixels) {
  const box = await knob(page, id).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - pixels, { steps: 10 });
  await page.mouse.up();
}

describe('step details on a real processor', () => {
  test('the step popover writes every tab to the step, and the processor keeps it', async () => {
    const { page, errors } = await openPage();
    await freshLane(page, 2, [0, 4]);
    await cell(page, 2, 4).dblclick();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('tab', { name: 'Probability' }).click();
    await dialog.getByLabel('Probability (%)').fill('40');
    await dialog.getByRole('tab', { name: 'Condition' }).click();
    await dialog.getByLabel('Plays').selectOption({ label: '1:2 (pass 1 of every 2)' });
    await dialog.getByRole('tab', { name: 'Ratchet' }).click();
    await dialog.getByLabel('Hits').selectOption('3');
    await dialog.getByLabel('Velocity ramp').selectOption({ label: 'rising' });
    await dialog.getByRole('tab', { name: 'Timing' }).click();
    await dialog.getByLabel('Timing (24ths of a step)').fill('-6');
    await dialog.getByRole('tab', { name: 'Locks' }).click();
    await dialog.getByLabel('LT Tune on this step').fill('90');
    assert.equal(await dialog.getByLabel('Lock LT Tune').isChecked(), true, 'a value typed locks it');
    await page.screenshot({ path: join(outputDir, 'step-details-locks-tab.png') });
    await dialog.getByRole('button', { name: 'OK' }).click();

    await fromProcessor(page);
    assert.match(await label(page, 2, 4), /Low Tom, step 5 of 16, on, velocity \d+, chance 40 %, 1:2, ×3↗, −6\/24, 1 lock/);
    assert.equal(await attr(cell(page, 2, 4), 'data-detail'), '');
    assert.equal(await attr(cell(page, 2, 4), 'data-lock'), '');
    assert.equal(await attr(cell(page, 2, 0), 'data-detail'), null, 'the other step carries nothing');

    // Apply one tab to every lit step of the lane.
    await cell(page, 2, 0).dblclick();
    await dialog.getByRole('tab', { name: 'Probability' }).click();
    await dialog.getByLabel('Probability (%)').fill('75');
    await dialog.getByRole('button', { name: 'Apply tab to all lit steps' }).click();
    await fromProcessor(page);
    assert.match(await label(page, 2, 0), /chance 75 %$/);
    assert.match(await label(page, 2, 4), /chance 75 %, 1:2, ×3↗, −6\/24, 1 lock/, 'the other tabs are left as they were');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the keys edit the focused step, and the value lane draws chance and timing', async () => {
    const { page, errors } = await openPage();
    await freshLane(page, 0, [0, 1, 2, 3]);
    await cell(page, 0, 1).focus();
    for (const key of ['p', 'p', 'c', 'c', 'r', 'r', 'Alt+ArrowRight', 'Alt+ArrowRight', 'Alt+ArrowRight', 'Shift+R']) {
      await page.keyboard.press(key);
    }
    assert.match(await label(page, 0, 1), /chance 80 %, !1st, ×2, \+3\/24$/);
    await page.keyboard.press('i');
    await page.getByRole('dialog').getByRole('tab', { name: 'Ratchet' }).click();
    assert.equal(await page.getByRole('dialog').getByLabel('Hits').inputValue(), '2');
    await page.keyboard.press('Escape');

    // The value lane's probability tab: a ramp from nothing to everything over the four steps.
    await page.locator('.vmode[data-mode="prob"]').click();
    const bars = page.locator('.vbar:not([hidden])');
    const first = await bars.nth(0).boundingBox();
    const fourth = await bars.nth(3).boundingBox();
    await page.keyboard.down('Shift');
    await page.mouse.move(first.x + first.width / 2, first.y + first.height - 0.5);
    await page.mouse.down();
    // Past the top of the lane: the drag is held to the highest value.
    await page.mouse.move(fourth.x + fourth.width / 2, fourth.y - 20, { steps: 8 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    // Timing drawn on step 3 at the bottom: half a step early.
    await page.locator('.vmode[data-mode="timing"]').click();
    const third = await bars.nth(2).boundingBox();
    await page.mouse.click(third.x + third.width / 2, third.y + third.height - 0.5);
    await page.screenshot({ path: join(outputDir, 'step-details-value-lane.png') });

    await fromProcessor(page);
    const chance = async (step) => Number(/chance (\d+) %/.exec(await label(page, 0, step))?.[1] ?? 100);
    const start = await chance(0);
    assert.ok(start <= 2, `the ramp starts at the bottom (${start} %)`);
    assert.ok(Math.abs((await chance(1)) - (start + (100 - start) / 3)) <= 1, 'a third of the way');
    assert.ok(Math.abs((await chance(2)) - (start + ((100 - start) * 2) / 3)) <= 1, 'two thirds of the way');
    assert.match(await label(page, 0, 3), /on, velocity \d+$/, 'the ramp ends at 100 %');
    assert.match(await label(page, 0, 1), /%, !1st, ×2, \+3\/24$/, 'the other details stay');
    assert.match(await label(page, 0, 2), /%, −12\/24$/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('holding a step and turning a knob records a lock; Escape drops one; undo takes one back', async () => {
    const { page, errors } = await openPage();
    await freshLane(page, 0, [0, 4, 8]);
    await page.locator('.chip[data-lane="0"]').click();
    const tune = knob(page, 'bd_c_tune');
    const knobValue = Number(await attr(tune, 'aria-valuenow'));

    // L held on step 5 while the knob turns.
    await cell(page, 0, 4).focus();
    await page.keyboard.down('l');
    assert.equal(await attr(cell(page, 0, 4), 'data-held'), '');
    await dragKnob(page, 'bd_c_tune', 60);
    const lockedTo = Number(await attr(tune, 'aria-valuenow'));
    assert.ok(lockedTo > knobValue + 10, `the knob shows the value locked (${lockedTo})`);
    assert.equal(await page.locator('.readout').first().textContent(), `Lock: Tune ${lockedTo} on step 5`);
    await page.screenshot({ path: join(outputDir, 'step-details-lock-recording.png') });
    await page.keyboard.up('l');
    assert.equal(Number(await attr(tune, 'aria-valuenow')), knobValue, 'the knob shows its own value again');
    assert.equal(await attr(cell(page, 0, 4), 'data-lock'), '');

    // Escape while holding step 9 drops what that hold locked.
    await cell(page, 0, 8).focus();
    await page.keyboard.down('l');
    await dragKnob(page, 'bd_c_tune', 40);
    await page.keyboard.press('Escape');
    await page.keyboard.up('l');
    assert.equal(await attr(cell(page, 0, 8), 'data-lock'), null);

    // The pointer held on step 1 while a second finger turns the knob.
    const session = await page.context().newCDPSession(page);
    const stepBox = await cell(page, 0, 0).boundingBox();
    const knobBox = await tune.boundingBox();
    const finger = (id, box, dy = 0) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 - dy, id });
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger(1, stepBox)] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger(1, stepBox), finger(2, knobBox)] });
    for (let dy = 4; dy <= 40; dy += 4)
      await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [finger(1, stepBox), finger(2, knobBox, dy)] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger(1, stepBox)] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    assert.equal(await attr(cell(page, 0, 0), 'data-lock'), '', 'the held step took the lock');
    assert.equal(await attr(cell(page, 0, 0), 'aria-pressed'), 'true', 'and is still on');

    await fromProcessor(page);
    await page.locator('.chip[data-lane="0"]').click();
    assert.equal(Number(await attr(knob(page, 'bd_c_tune'), 'aria-valuenow')), knobValue, 'the parameter never moved');
    assert.match(await label(page, 0, 4), /1 lock$/);
    assert.match(await label(page, 0, 0), /1 lock$/);
    assert.equal(await attr(cell(page, 0, 8), 'data-lock'), null);
    await cell(page, 0, 4).dblclick();
    await page.getByRole('dialog').getByRole('tab', { name: 'Locks' }).click();
    assert.equal(Number(await page.getByRole('dialog').getByLabel('BD Tune on this step').inputValue()), lockedTo);
    await page.keyboard.press('Escape');

    // Undo takes the last lock back (the page's history lives as long as the page).
    await cell(page, 0, 4).focus();
    await page.keyboard.down('l');
    await dragKnob(page, 'bd_c_tune', -30);
    await page.keyboard.up('l');
    assert.match(await attr(page.locator('.undo'), 'title'), /lock Tune on BD 5/);
    await page.keyboard.press('Control+z');
    await fromProcessor(page);
    await cell(page, 0, 4).dblclick();
    await page.getByRole('dialog').getByRole('tab', { name: 'Locks' }).click();
    assert.equal(
      Number(await page.getByRole('dialog').getByLabel('BD Tune on this step').inputValue()),
      lockedTo,
      'undo put the first lock back',
    );
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Humanize moves velocity and timing with a seed, and undo puts them back', async () => {
    const { page, errors } = await openPage();
    await freshLane(page, 1, [0, 2, 4, 6, 8, 10, 12, 14]);
    const labels = async () => Promise.all([0, 2, 4, 6, 8, 10, 12, 14].map((s) => label(page, 1, s)));
    const before = await labels();
    const humanize = async (seed) => {
      await page.locator('.tool', { hasText: 'Human…' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByLabel('Velocity (±)').fill('20');
      await dialog.getByLabel('Timing (± 24ths of a step)').fill('4');
      await dialog.getByLabel('Seed').fill(String(seed));
      await dialog.getByRole('button', { name: 'Humanize' }).click();
      return labels();
    };
    const once = await humanize(42);
    assert.notDeepEqual(once, before);
    assert.ok(
      once.some((l) => /\/24$/.test(l)),
      'some steps moved off the grid',
    );
    await page.keyboard.press('Control+z');
    assert.deepEqual(await labels(), before, 'undo put every step back');
    assert.deepEqual(await humanize(42), once, 'the same seed moves them the same way');
    await fromProcessor(page);
    assert.deepEqual(await labels(), once, 'the processor holds what the page shows');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

const variants = ['lumen', 'keypad', 'glyph', 'blocks'];

test('every look marks a step with details and a step with locks', async () => {
  const { page, errors } = await openPage();
  await freshLane(page, 0, [0, 4, 8, 12]);
  await cell(page, 0, 4).focus();
  await page.keyboard.press('r');
  await cell(page, 0, 8).focus();
  await page.keyboard.down('l');
  await page.locator('.chip[data-lane="0"]').click();
  await dragKnob(page, 'bd_c_decay', 30);
  await page.keyboard.up('l');
  await cell(page, 0, 12).focus();
  await page.keyboard.press('p');
  await page.keyboard.down('l');
  await dragKnob(page, 'bd_c_tune', 30);
  await page.keyboard.up('l');
  await page.locator('.vmode[data-mode="ratchet"]').click();

  const marks = () =>
    page.evaluate(() =>
      [0, 4, 8, 12].map((step) => {
        const mk = document.querySelector(`.lane[data-lane="0"] .cell[data-step="${step}"]:not(.fcell) .mk`);
        const before = getComputedStyle(mk, '::before');
        const after = getComputedStyle(mk, '::after');
        const shown = getComputedStyle(mk).display !== 'none';
        return {
          detail: shown && before.content !== 'none' && parseFloat(before.borderLeftWidth) > 0,
          lock: shown && after.content !== 'none' && parseFloat(after.width) > 0,
        };
      }),
    );
  for (const variant of variants) {
    await page.locator('.settings-btn').click();
    await page.locator(`.variant-choice[data-variant="${variant}"] input`).check();
    await page.getByRole('dialog').getByRole('button', { name: 'Close', exact: true }).click();
    await drawn(page);
    await page.screenshot({ path: join(outputDir, `step-details-${variant}.png`) });
    assert.deepEqual(
      await marks(),
      [
        { detail: false, lock: false },
        { detail: true, lock: false },
        { detail: false, lock: true },
        { detail: true, lock: true },
      ],
      variant,
    );
    await cell(page, 0, 12).dblclick();
    await page.getByRole('dialog').getByRole('tab', { name: 'Locks' }).click();
    await page.screenshot({ path: join(outputDir, `step-details-${variant}-popover.png`) });
    // Every button of the popover is readable, OK (the primary one) too.
    for (const [selector, name] of [
      ['dialog[open] .dlg-buttons .btn:not(.primary)', 'a button'],
      ['dialog[open] .dlg-buttons .btn.primary', 'OK'],
    ]) {
      const ratio = await page.evaluate(textContrast, selector);
      assert.ok(ratio >= 4.5, `${variant}: ${name} has a contrast of ${ratio.toFixed(2)}`);
    }
    await page.keyboard.press('Escape');
  }
  assert.deepEqual(errors, []);
  await page.close();
});
