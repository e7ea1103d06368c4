// The whole page against the real native-function table of a real processor
// (tavro-bridge-host, playing on its own clock), in headless Chromium: a
// pattern built by clicking and found again in the processor's snapshot,
// playheads and hit lights while playing, a knob that moves the processor's
// parameter, a kit whose values the controls follow, undo and redo, a preset
// saved and loaded through the real file commands with the dialogs answered
// by the host, the export dialogs (the whole cycle read back by Python's
// mido and by sox, the loop's stems), the keyboard, and every interface
// variant at zoom 0.5, 1 and 2, with a screenshot of each in the test output.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startBridgeHost } from './bridgeHost.mjs';
import { chromiumFlags, openLoadedPage, outputDir, watchForErrors } from './chromiumPage.mjs';
import { textContrast } from './contrast.mjs';
import { readGridPixels } from './gridPixels.mjs';

let host;
let browser;
let scratch;

before(async () => {
  host = await startBridgeHost({ args: ['--play'], uiSettings: { iface: 'lumen' } });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumFlags });
  scratch = mkdtempSync(join(tmpdir(), 'tavro-page-files-'));
  mkdirSync(outputDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function openPage(viewport, initScript = null) {
  return openLoadedPage(browser, host.url, viewport, initScript);
}

/** Reloads the page: what it shows then comes from the processor's snapshot. */
async function fromProcessor(page) {
  await page.reload();
  await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
}

const cell = (page, lane, step) => page.locator(`.lane[data-lane="${lane}"] .cell[data-step="${step}"]:not(.fcell)`);
// The page writes to the DOM on its next animation frame, after the input
// that changed something: read attributes once that frame has been drawn.
const drawn = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const attr = async (locator, name) => {
  await drawn(locator.page());
  return locator.getAttribute(name);
};
const pressed = async (locator) => (await attr(locator, 'aria-pressed')) === 'true';
const knobSelector = (id) => `.knobs:not([data-away]) .ctl[data-param="${id}"], .fxm .ctl[data-param="${id}"]`;
const knob = (page, id) => page.locator(knobSelector(id)).first();

async function clearLanes(page) {
  for (let lane = 0; lane < 11; ++lane) {
    await page.locator(`.lane[data-lane="${lane}"] .cell[data-step="0"]:not(.fcell)`).focus();
    await page.keyboard.press('Control+Backspace');
  }
}

/** Loads a factory kit from the kit menu, answering the question asked over an edited sound. */
async function loadKit(page, name) {
  await page.locator('.kit').click();
  await page.getByRole('menuitemradio', { name }).click();
  try {
    await page.getByRole('dialog').getByRole('button', { name: 'Load' }).click({ timeout: 1000 });
  } catch {
    // The sound was not edited: nothing was asked.
  }
  await page.locator('.status-box', { hasText: `Loaded ${name}` }).waitFor({ timeout: 10000 });
}

async function statusShows(page, text) {
  await page.locator('.status-box', { hasText: text }).waitFor({ timeout: 10000 });
}

describe('the page on a real processor', () => {
  // The canvases are drawn by the paint worker; a browser without one has the page draw them.
  for (const direct of [false, true]) {
    test(`a pattern built by clicking reaches the processor; playing moves the playheads and lights the hits${direct ? ' (canvases drawn by the page)' : ''}`, async () => {
      const { page, errors } = await openPage(undefined, direct ? 'window.__tavroPaintDirect = true' : null);
      await clearLanes(page);
      const steps = [
        [0, 0],
        [0, 4],
        [0, 8],
        [0, 12],
        [1, 4],
        [1, 12],
        [7, 2],
        [7, 6],
        [7, 10],
        [7, 14],
      ];
      for (const [lane, step] of steps) await cell(page, lane, step).click();
      // Dragging across empty cells paints them all.
      const from = await cell(page, 6, 1).boundingBox();
      const to = await cell(page, 6, 3).boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 6 });
      await page.mouse.up();

      await fromProcessor(page);
      for (const [lane, step] of [...steps, [6, 1], [6, 2], [6, 3]]) {
        assert.ok(await pressed(cell(page, lane, step)), `lane ${lane} step ${step + 1} is on in the processor`);
      }
      assert.equal(await pressed(cell(page, 0, 1)), false);

      await page.locator('.play').click();
      await page.locator('.play[aria-pressed="true"]').waitFor({ timeout: 5000 });
      const playedSteps = new Set();
      for (let i = 0; i < 12; ++i) {
        playedSteps.add((await page.evaluate(readGridPixels))[0].step);
        await page.waitForTimeout(60);
      }
      assert.ok(playedSteps.size >= 3, `the bass drum's playhead moved (${[...playedSteps].join(' ')})`);
      for (const lane of [0, 7]) {
        await page.waitForFunction(readGridPixels, lane, { timeout: 5000, polling: 5 });
      }
      if (!direct) await page.screenshot({ path: join(outputDir, 'page-playing.png') });
      const paint = await page.evaluate(() => ({ worker: window.__tavroPaint.worker, direct: window.__tavroPaint.drawnDirectly }));
      if (direct) assert.ok(!paint.worker && paint.direct > 0, `the page drew its canvases (${JSON.stringify(paint)})`);
      else assert.deepEqual(paint, { worker: true, direct: 0 });
      await page.keyboard.press('Space');
      await page.locator('.play[aria-pressed="false"]').waitFor({ timeout: 5000 });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  // Drawn by the page, as in the program's WebKitGTK view, where every frame is
  // painted into one bitmap the size of the box around all that changed.
  test('while playing, the playheads, the lights and the meter draw in frames of their own; a playhead clears its steps only', async () => {
    const record = `(() => {
      window.__tavroPaintDirect = true;
      const parts = ['grid-lights', 'grid-glows', 'meter-ink'];
      const frames = (window.__drawsByFrame = new Map());
      const clears = (window.__playheadClears = []);
      for (const op of ['clearRect', 'fillRect', 'fill', 'drawImage', 'fillText']) {
        const original = CanvasRenderingContext2D.prototype[op];
        CanvasRenderingContext2D.prototype[op] = function (...args) {
          const part = window.__recording && this.canvas.classList ? parts.find((p) => this.canvas.classList.contains(p)) : undefined;
          if (part !== undefined) {
            const t = document.timeline.currentTime;
            if (!frames.has(t)) frames.set(t, new Set());
            frames.get(t).add(part);
            if (op === 'clearRect' && part === 'grid-lights') clears.push(args[2] / this.canvas.clientWidth);
          }
          return original.apply(this, args);
        };
      }
    })()`;
    const { page, errors } = await openPage(undefined, record);
    await clearLanes(page);
    for (const lane of [0, 1, 7, 8]) for (let step = 0; step < 16; step += 2) await cell(page, lane, step).click();
    await page.locator('.play').click();
    await page.locator('.play[aria-pressed="true"]').waitFor({ timeout: 5000 });
    await page.waitForTimeout(1000);
    await page.evaluate(() => (window.__recording = true));
    await page.waitForTimeout(3000);
    const { frames, clears } = await page.evaluate(() => {
      window.__recording = false;
      return { frames: [...window.__drawsByFrame.values()].map((s) => [...s]), clears: window.__playheadClears };
    });
    const count = (part) => frames.filter((f) => f.includes(part)).length;
    for (const part of ['grid-lights', 'grid-glows', 'meter-ink']) {
      assert.ok(count(part) >= 5, `${part} drew in ${count(part)} frames of 3 s`);
    }
    const shared = frames.filter((f) => f.length > 1);
    assert.deepEqual(shared, [], 'no two of them drew in one frame');
    assert.ok(
      clears.length > 0 && clears.every((w) => w < 0.25),
      `a playhead cleared at most its steps (widths as shares of the grid: ${clears
        .slice(0, 8)
        .map((w) => w.toFixed(2))
        .join(' ')})`,
    );
    await page.keyboard.press('Space');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a knob turns the processor's parameter; dragging, the keyboard and a double-click", async () => {
    const { page, errors } = await openPage();
    await page.locator('.chip[data-lane="0"]').click();
    const tune = knob(page, 'bd_c_tune');
    const start = Number(await attr(tune, 'aria-valuenow'));
    const box = await tune.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 80, { steps: 16 });
    await page.mouse.up();
    const dragged = Number(await attr(tune, 'aria-valuenow'));
    assert.ok(dragged > start + 20, `dragging up 80 px raised the tune from ${start} to ${dragged}`);
    await tune.focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('PageDown');
    const keyed = dragged + 1 - 8;
    assert.equal(Number(await attr(tune, 'aria-valuenow')), keyed);
    await page.waitForTimeout(600);

    // The page stores the instrument shown a second after it was chosen, so a
    // reload sooner may show another: choose it again.
    await fromProcessor(page);
    await page.locator('.chip[data-lane="0"]').click();
    assert.equal(Number(await attr(knob(page, 'bd_c_tune'), 'aria-valuenow')), keyed, 'the processor holds it');
    assert.ok(await page.locator('.kit[data-edited]').isVisible(), 'the kit shows that it was edited');

    await knob(page, 'bd_c_tune').dblclick();
    await page.waitForTimeout(300);
    await fromProcessor(page);
    await page.locator('.chip[data-lane="0"]').click();
    assert.equal(Number(await attr(knob(page, 'bd_c_tune'), 'aria-valuenow')), start, 'double-click restored the default');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a value wider than its column is drawn condensed to it, not cut off', async () => {
    const { page, errors } = await openPage();
    await page.locator('.chip[data-lane="1"]').click();
    const dist = page.locator('.knobs:not([data-away]) .ctl[data-param="sd_c_dist_type"]');
    const shown = () =>
      dist.evaluate(async (el) => {
        const value = el.querySelector('.ctl-value');
        const pixels = await window.__tavroPaint.pixels(value.querySelector('canvas'));
        let inked = 0;
        if (pixels !== null) for (let k = 3; k < pixels.data.length; k += 4) if (pixels.data[k] > 8) ++inked;
        return { text: value.readoutValue, painted: value.querySelector('.painted-text').style.visibility === 'hidden', inked };
      });
    const before = await shown();
    assert.equal(before.painted, false, 'a value that fits is plain text');
    // A column narrower than the text, as a wider font makes it in another browser.
    await dist.evaluate((el) => (el.querySelector('.ctl-value').style.maxWidth = '1.5rem'));
    await page.waitForFunction(
      () =>
        document.querySelector('.knobs:not([data-away]) .ctl[data-param="sd_c_dist_type"] .ctl-value .painted-text').style.visibility ===
        'hidden',
      null,
      { timeout: 5000 },
    );
    await drawn(page);
    const after = await shown();
    assert.equal(after.text, before.text);
    assert.ok(after.painted && after.inked > 0, `the cut value is painted (${JSON.stringify(after)})`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('choosing instruments shows one set of controls and keeps every set laid out', async () => {
    // A set shown again after display: none is built anew, and WebKitGTK
    // keeps memory from every rebuild: the sets must stay laid out, unseen.
    const { page, errors } = await openPage();
    for (const lane of [3, 7, 0, 10]) {
      await page.locator(`.chip[data-lane="${lane}"]`).click();
      // The choice is shown in the next frame.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const sets = await page.locator('.knobs').evaluateAll((els) =>
        els.map((el) => {
          const cs = getComputedStyle(el);
          return { display: cs.display, visible: cs.visibility === 'visible' && el.getBoundingClientRect().height > 0 };
        }),
      );
      assert.equal(sets.length, 11);
      assert.deepEqual(
        sets.filter((s) => s.display === 'none'),
        [],
        `no set is taken out of the layout (lane ${lane})`,
      );
      assert.deepEqual(
        sets.map((s) => s.visible),
        sets.map((_, i) => i === lane),
        `only lane ${lane}'s set shows`,
      );
      // The shown set takes the pointer; the others cannot be hit.
      const target = page.locator(`.knobs:not([data-away]) .ctl[data-param]`).first();
      assert.equal(
        await target.evaluate((el) => {
          const r = el.getBoundingClientRect();
          return el.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
        }),
        true,
        `lane ${lane}'s first control is the one under its own middle`,
      );
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('custom properties are written only on elements that hold next to nothing', async () => {
    // In WebKitGTK each restyle of an element whose inline style holds a custom
    // property gives the styles of everything inside it new entries in a cache
    // that keeps them for good. The lanes, the value bars and the root are
    // restyled all evening (instrument choices, mutes, window sizes).
    const { page, errors } = await openPage();
    const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.locator('.chip[data-lane="3"]').click();
    // Muted and unmuted again, the density changed: the processor is left as it was but for the view.
    const mute = page.locator('.grid .lane[data-lane="2"] .lane-m');
    await mute.click();
    await mute.click();
    await page.locator('.density').click();
    await page.setViewportSize({ width: 1300, height: 800 });
    await frames();
    const holders = await page.evaluate(() =>
      [...document.querySelectorAll('*')]
        .filter((el) => [...(el.style ?? [])].some((name) => name.startsWith('--')))
        .map((el) => ({ el: `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`, inside: el.querySelectorAll('*').length })),
    );
    assert.ok(holders.length > 0, 'the faces hold their values as custom properties');
    // A face holds its fill (and, while painted, its canvas).
    assert.deepEqual(
      holders.filter((h) => h.inside > 3),
      [],
      'custom properties on elements with more inside them',
    );
    // The layout still follows the density and the window.
    const density = Number(await page.locator('.pattern').getAttribute('data-density'));
    const columns = (selector) =>
      page
        .locator(selector)
        .first()
        .evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
    assert.equal(await columns('.grid .lane[data-lane="0"] .cells'), density);
    assert.equal(await columns('.vbars'), density);
    await page.locator('.density').click();
    await frames();
    assert.equal(await columns('.grid .lane[data-lane="0"] .cells'), density === 16 ? 32 : 16);
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.documentElement).fontSize),
      `${(Math.min(1300 / 1152, 800 / 720) * 10).toFixed(3)}px`,
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('loading a kit moves the controls to its values', async () => {
    const { page, errors } = await openPage();
    // Another instrument shows while the kit loads: the bass drum's controls are out of view.
    await page.locator('.chip[data-lane="3"]').click();
    await knob(page, 'volume').focus();
    await page.keyboard.press('ArrowDown');
    await page.locator('.kit').click();
    await page.getByRole('menuitemradio', { name: 'Hard Techno' }).click();
    // The sound was edited: the page asks before it loads over it.
    await page.getByRole('dialog').getByRole('button', { name: 'Load' }).click();
    await page.locator('.kit-name', { hasText: 'Hard Techno' }).waitFor({ timeout: 10000 });
    await statusShows(page, 'Loaded Hard Techno');
    await page.locator('.chip[data-lane="0"]').click();
    const expected = { bd_c_tune: 40, bd_c_drive: 72, master_comp: 72, volume: 40 };
    for (const [id, value] of Object.entries(expected)) {
      assert.equal(Number(await attr(knob(page, id), 'aria-valuenow')), value, id);
    }
    assert.equal(await attr(knob(page, 'bd_c_dist_type'), 'aria-valuetext'), 'SAT');
    // Once in view, they are drawn at the kit's values too.
    for (const id of ['bd_c_tune', 'bd_c_drive']) {
      await drawn(page);
      const face = await knob(page, id).evaluate((el) => ({
        v: el.faceValue,
        now: Number(el.getAttribute('aria-valuenow')),
        top: Number(el.getAttribute('aria-valuemax')),
      }));
      assert.ok(Math.abs(face.v - face.now / face.top) < 1e-3, `${id} is drawn at ${face.v}; its value is ${face.now} of ${face.top}`);
      // A face that moved several times in a row (as it came into view) is painted on a
      // canvas until it stands still; then its style shows the value again.
      await page.waitForFunction((sel) => !document.querySelector(sel).hasAttribute('data-painted'), knobSelector(id), { timeout: 10000 });
      // The value reaches the face's fill but is not inherited past it (WebKitGTK keeps
      // memory for every change of an inherited custom property).
      const reach = await knob(page, id).evaluate((el) => ({
        fill: Number(getComputedStyle(el.querySelector('.ctl-fill')).getPropertyValue('--v')),
        label: getComputedStyle(el.querySelector('.ctl-label')).getPropertyValue('--v').trim(),
      }));
      assert.ok(Math.abs(reach.fill - face.v) < 1e-3, `${id}'s fill has ${reach.fill}, its face ${face.v}`);
      assert.equal(reach.label, '0', `${id}'s label inherited the face value`);
    }
    assert.equal(await page.locator('.kit[data-edited]').count(), 0, 'a freshly loaded kit is not edited');
    assert.match(await attr(page.locator('.undo'), 'title'), /Load Hard Techno/, 'the load is the newest undo entry');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a kit load is one undo entry: Ctrl+Z puts every knob and the kit back, in the page and in the processor', async () => {
    const { page, errors } = await openPage();
    // Every control of every instrument and of the effects, and the kit's name.
    const everyKnob = () =>
      page.evaluate(() =>
        Object.fromEntries(
          [...document.querySelectorAll('.ctl[data-param]')].map((el) => [
            el.getAttribute('data-param'),
            el.getAttribute('aria-valuenow') ?? el.getAttribute('aria-pressed'),
          ]),
        ),
      );
    const kitName = () => page.locator('.kit-name').textContent();
    await loadKit(page, 'Classic');
    await knob(page, 'rev_decay').focus();
    await page.keyboard.press('ArrowUp');
    await page.waitForTimeout(700);
    await drawn(page);
    const before = await everyKnob();
    assert.ok(Object.keys(before).length > 100, `${Object.keys(before).length} controls`);

    await loadKit(page, 'Distorted');
    await drawn(page);
    const loaded = await everyKnob();
    assert.notDeepEqual(loaded, before);

    await page.keyboard.press('Control+z');
    await page.locator('.kit-name', { hasText: 'Classic' }).waitFor({ timeout: 10000 });
    await statusShows(page, 'Undone: Load Distorted');
    await drawn(page);
    assert.deepEqual(await everyKnob(), before, 'every knob as before the load, the nudged decay too');
    await fromProcessor(page);
    assert.deepEqual(await everyKnob(), before, 'and so in the processor');
    assert.equal(await kitName(), 'Classic');
    assert.equal(await page.locator('.kit[data-edited]').count(), 1, 'Classic with its decay nudged is edited');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('redo of a kit load and undo of a preset load', async () => {
    const { page, errors } = await openPage();
    await loadKit(page, 'Warehouse');
    await page.keyboard.press('Control+z');
    await statusShows(page, 'Undone: Load Warehouse');
    await page.keyboard.press('Control+Shift+z');
    await page.locator('.kit-name', { hasText: 'Warehouse' }).waitFor({ timeout: 10000 });
    await statusShows(page, 'Redone: Load Warehouse');

    // A preset with its own pattern and tempo over a cleared grid at 140.
    const file = join(scratch, 'undo.tavropreset');
    await clearLanes(page);
    for (const step of [1, 5]) await cell(page, 2, step).click();
    host.command(`choose ${file}`);
    await page.locator('.file').click();
    await page.getByRole('menuitem', { name: 'Save preset…' }).click();
    await statusShows(page, 'Saved');
    await clearLanes(page);
    await page.locator('.df.tempo').dblclick();
    await page.keyboard.type('140');
    await page.keyboard.press('Enter');
    host.command(`choose ${file}`);
    await page.locator('.file').click();
    await page.getByRole('menuitem', { name: 'Load preset…' }).click();
    await statusShows(page, 'Loaded');
    assert.ok(await pressed(cell(page, 2, 5)));
    await page.keyboard.press('Control+z');
    await statusShows(page, 'Undone: Load preset');
    await page.locator('.df.tempo .df-value', { hasText: '140' }).waitFor({ timeout: 10000 });
    assert.equal(await pressed(cell(page, 2, 5)), false);
    await fromProcessor(page);
    assert.equal(await pressed(cell(page, 2, 5)), false, 'the processor has the grid from before the preset');
    assert.match(await page.locator('.df.tempo .df-value').textContent(), /^140(\.0)?$/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the Limit switch beside the master's controls switches the processor's output limiter", async () => {
    const { page, errors } = await openPage();
    const limit = page.locator('.fxm [data-switch="limiter"]');
    assert.equal(await pressed(limit), true, 'on in a new processor');
    assert.equal(await limit.getAttribute('aria-label'), 'Output limiter');
    await limit.click();
    assert.equal(await pressed(limit), false);
    await fromProcessor(page);
    assert.equal(await pressed(limit), false, 'the processor has it off');
    await limit.press('Enter');
    await fromProcessor(page);
    assert.equal(await pressed(limit), true, 'and on again');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('undo and redo of pattern and sound edits reach the processor', async () => {
    const { page, errors } = await openPage();
    await clearLanes(page);
    await cell(page, 2, 5).click();
    await cell(page, 2, 6).click();
    assert.match(await attr(page.locator('.undo'), 'title'), /LT 7/);
    await page.keyboard.press('Control+z');
    assert.equal(await pressed(cell(page, 2, 6)), false);
    await page.keyboard.press('Control+z');
    assert.equal(await pressed(cell(page, 2, 5)), false);
    await page.keyboard.press('Control+Shift+z');
    assert.equal(await pressed(cell(page, 2, 5)), true);

    const level = knob(page, 'rev_level');
    const before = Number(await attr(level, 'aria-valuenow'));
    await level.focus();
    for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowUp');
    await page.waitForTimeout(700);
    await page.keyboard.press('Control+z');
    assert.equal(Number(await attr(level, 'aria-valuenow')), before, 'a burst of key nudges is one undo step');
    await page.waitForTimeout(300);

    await fromProcessor(page);
    assert.equal(await pressed(cell(page, 2, 5)), true);
    assert.equal(await pressed(cell(page, 2, 6)), false);
    assert.equal(Number(await attr(knob(page, 'rev_level'), 'aria-valuenow')), before);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a preset saved and loaded through the file commands restores pattern, tempo and sound', async () => {
    const { page, errors } = await openPage();
    const file = join(scratch, 'groove.tavropreset');
    await clearLanes(page);
    for (const step of [0, 3, 6, 10]) await cell(page, 0, step).click();
    await page.locator('.df.tempo').dblclick();
    await page.keyboard.type('97.5');
    await page.keyboard.press('Enter');

    host.command(`choose ${file}`);
    await page.locator('.file').click();
    await page.getByRole('menuitem', { name: 'Save preset…' }).click();
    await host.waitForLine((l) => l === 'dialog save Save preset');
    await statusShows(page, 'Saved');
    assert.ok(statSync(file).size > 0, 'the preset file was written');

    await clearLanes(page);
    await page.locator('.df.tempo').dblclick();
    await page.keyboard.type('140');
    await page.keyboard.press('Enter');
    host.command(`choose ${file}`);
    await page.locator('.file').click();
    await page.getByRole('menuitem', { name: 'Load preset…' }).click();
    await statusShows(page, 'Loaded');
    await page.locator('.df.tempo .df-value', { hasText: '97.5' }).waitFor({ timeout: 10000 });
    for (const step of [0, 3, 6, 10]) assert.ok(await pressed(cell(page, 0, step)), `step ${step + 1}`);

    await fromProcessor(page);
    assert.equal(await page.locator('.df.tempo .df-value').textContent(), '97.5');
    assert.ok(await pressed(cell(page, 0, 10)));

    // A file that is not a preset is refused with a warning, and nothing changes.
    host.command(`choose ${join(scratch, 'missing.tavropreset')}`);
    await page.locator('.file').click();
    await page.getByRole('menuitem', { name: 'Load preset…' }).click();
    await page.locator('.status-alert', { hasText: "Can't" }).waitFor({ timeout: 10000 });
    assert.ok(await pressed(cell(page, 0, 10)));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the export dialogs offer the whole cycle; its MIDI file read by mido, its loop and stems by sox', async () => {
    const { page, errors } = await openPage();
    await clearLanes(page);
    await page.locator('.df.tempo').dblclick();
    await page.keyboard.type('120');
    await page.keyboard.press('Enter');
    // Lanes of 16, 5 and 3 sixteenths meet again after 15 bars.
    for (const lane of [0, 1, 7]) await cell(page, lane, 0).click();
    const typeLength = async (lane, length) => {
      await page.locator(`.lane-len[data-lane="${lane}"]`).dblclick();
      await page.keyboard.type(String(length));
      await page.keyboard.press('Enter');
    };
    await typeLength(1, 5);
    await typeLength(7, 3);

    const openDialog = async (item) => {
      await page.locator('.file').click();
      await page.getByRole('menuitem', { name: item }).click();
      const dialog = page.locator('dialog[open]');
      await dialog.waitFor({ timeout: 5000 });
      return dialog;
    };
    const midi = join(scratch, 'cycle.mid');
    let dialog = await openDialog('Export MIDI…');
    const cycle = dialog.getByRole('radio', { name: 'Whole cycle · 15 bars' });
    assert.ok(await cycle.isChecked(), 'the whole cycle is the default');
    assert.ok(await dialog.getByRole('radio', { name: 'Song · the chain is empty' }).isDisabled());
    host.command(`choose ${midi}`);
    await dialog.getByRole('button', { name: 'Export…' }).click();
    await statusShows(page, 'Saved');

    // Each lane's notes, as Python's mido reads the file.
    const read = JSON.parse(
      execFileSync('/usr/bin/python3', [
        '-c',
        [
          'import json, sys, mido',
          'f = mido.MidiFile(sys.argv[1])',
          'ends = []',
          'notes = {}',
          'for track in f.tracks:',
          '    t = 0',
          '    for m in track:',
          '        t += m.time',
          "        if m.type == 'note_on' and m.velocity > 0: notes.setdefault(m.note, []).append(t)",
          '    ends.append(t)',
          "print(json.dumps({'beat': f.ticks_per_beat, 'ends': ends, 'notes': list(notes.values())}))",
        ].join('\n'),
        midi,
      ]).toString(),
    );
    const bar = 4 * read.beat;
    assert.deepEqual(read.ends, [15 * bar, 15 * bar]);
    const every = (step) => Array.from({ length: (15 * bar) / step }, (_, k) => k * step);
    const sixteenth = read.beat / 4;
    assert.deepEqual(
      read.notes.sort((a, b) => a.length - b.length),
      [every(bar), every(5 * sixteenth), every(3 * sixteenth)],
    );

    // The loop of the whole cycle (a bar is 96000 frames at 120 BPM and the
    // processor's 48000 Hz), and its stems beside it.
    const loop = join(scratch, 'cycle.wav');
    dialog = await openDialog('Export loop…');
    assert.ok(await dialog.getByRole('radio', { name: 'Whole cycle · 15 bars' }).isChecked());
    for (const variant of variants) {
      await page.evaluate((v) => {
        document.body.dataset.iface = v;
      }, variant);
      await drawn(page);
      await dialog.screenshot({ path: join(outputDir, `page-${variant}-export-loop.png`) });
    }
    await page.evaluate(() => {
      document.body.dataset.iface = 'lumen';
    });
    await dialog.getByRole('checkbox', { name: /Stems/ }).check();
    host.command(`choose ${loop}`);
    await dialog.getByRole('button', { name: 'Export…' }).click();
    await statusShows(page, 'Saved the loop and its 12 stems');
    const sox = (file) => execFileSync('sox', ['--i', '-s', file]).toString().trim();
    assert.equal(sox(loop), String(15 * 96000));
    for (const stem of ['bd', 'sd', 'lt', 'mt', 'ht', 'rs', 'hc', 'chh', 'ohh', 'cr', 'rc', 'fx']) {
      const file = join(scratch, `cycle-${stem}.wav`);
      assert.ok(existsSync(file), `the ${stem} stem`);
      assert.equal(sox(file), String(15 * 96000), `the ${stem} stem's length`);
    }

    // Lanes of 16, 13 and 7 meet after 91 bars, more than an export holds:
    // the choice says so, and the longest lane is the default.
    await typeLength(1, 13);
    await typeLength(7, 7);
    dialog = await openDialog('Export MIDI…');
    const beyond = dialog.getByRole('radio', { name: /Whole cycle · 91 bars, more than an export holds/ });
    assert.ok(await beyond.isDisabled());
    assert.ok(await dialog.getByRole('radio', { name: 'Longest lane · 1 bar' }).isChecked());
    await dialog.getByRole('button', { name: 'Cancel' }).click();

    // The file goes into another slot of the bank; the pattern shown stays.
    dialog = await openDialog('Import MIDI…');
    await dialog.getByRole('combobox', { name: 'Into pattern' }).selectOption({ label: 'B2' });
    host.command(`choose ${midi}`);
    await dialog.getByRole('button', { name: 'Import…' }).click();
    await statusShows(page, 'Imported into B2');
    assert.equal((await page.locator('.lane-len[data-lane="1"]').textContent()).trim(), '13', 'the pattern shown stays');
    assert.ok(await pressed(cell(page, 1, 0)));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a typed tempo, swing or accent outside its range is not taken, and the status line says what is', async () => {
    const { page, errors } = await openPage();
    const cases = [
      ['tempo', '999', 'Type a tempo from 30 to 300 BPM'],
      ['tempo', '12', 'Type a tempo from 30 to 300 BPM'],
      ['swing', '90', 'Type a swing from 50 to 75%'],
      ['accent', '150', 'Type an accent from 0 to 100%'],
    ];
    for (const [field, typed, said] of cases) {
      const value = page.locator(`.df.${field} .df-value`);
      const before = await value.textContent();
      await page.locator(`.df.${field}`).dblclick();
      await page.keyboard.press('Control+a');
      await page.keyboard.type(typed);
      await page.keyboard.press('Enter');
      await page.locator('.status-alert', { hasText: said }).waitFor({ timeout: 5000 });
      assert.equal(await value.textContent(), before, `${field} ${typed} kept ${before}`);
      await page.locator('.status-box').click(); // the message goes
    }
    await fromProcessor(page);
    assert.notEqual(await page.locator('.df.tempo .df-value').textContent(), '999.0');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("an instrument plays a sound file of the user's own: loaded, trimmed by keys, marked on its lane, and back", async () => {
    const { page, errors } = await openPage();
    const tone = join(scratch, 'tone.wav');
    execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', tone, 'synth', '0.5', 'sine', '330', 'vol', '0.5']);
    const lane = page.locator('.lane[data-lane="1"]');
    const chip = page.locator('.src-chip');
    await page.locator('.chips .chip[data-lane="1"]').click();
    assert.equal(await chip.textContent(), 'Tavro');
    assert.equal(await attr(lane, 'data-src'), null);

    host.command(`choose ${tone}`);
    await chip.click();
    await page.getByRole('menuitem', { name: 'Load sample…' }).click();
    await statusShows(page, 'Loaded tone.wav on Snare Drum');
    await page.locator('.wave[data-src="sample"]').waitFor({ timeout: 10000 });
    assert.equal(await chip.textContent(), 'tone.wav');
    assert.equal(await attr(lane, 'data-src'), 'sample');
    assert.match(await attr(lane.locator('.lane-name'), 'aria-label'), /Snare Drum plays tone\.wav/);
    assert.equal(await attr(page.locator('.kit'), 'data-edited'), '', 'the kit has no samples: edited');
    // The waveform is drawn: its canvas holds the tone's pixels.
    await page.waitForFunction(() => {
      const canvas = document.querySelector('.wave-canvas');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let lit = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) lit += 1;
      return lit > canvas.width;
    });

    // The start handle by keys: two steps of 100 ms, heard by Tavro.
    await page.locator('.wave-start').focus();
    await page.keyboard.press('PageUp');
    await page.keyboard.press('PageUp');
    assert.equal(await attr(page.locator('.wave-start'), 'aria-valuetext'), 'Start at 200 ms');
    await page.waitForTimeout(300);
    await fromProcessor(page);
    await page.locator('.chips .chip[data-lane="1"]').click();
    assert.equal(await attr(page.locator('.wave-start'), 'aria-valuenow'), '8820');
    assert.match(await page.locator('.wave-info').textContent(), /^300 ms of 500 ms · WAV 48 kHz stereo$/);

    // A file that cannot play is refused with its reason; the sample stays.
    host.command(`choose ${join(scratch, 'gone.wav')}`);
    await chip.click();
    await page.getByRole('menuitem', { name: 'Load sample…' }).click();
    await statusShows(page, "Can't find gone.wav");
    assert.equal(await chip.textContent(), 'tone.wav');

    await chip.click();
    await page.getByRole('menuitem', { name: "Back to Tavro's sound" }).click();
    await page.locator('.wave[data-src="own"]').waitFor({ timeout: 10000 });
    assert.equal(await chip.textContent(), 'Tavro');
    assert.equal(await attr(lane, 'data-src'), null);
    assert.equal(await attr(page.locator('.kit'), 'data-edited'), null);
    assert.ok(host.calls.includes('sampleWave'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the grid and the transport work from the keyboard alone', async () => {
    const { page, errors } = await openPage();
    await clearLanes(page);
    await cell(page, 3, 0).focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.equal(await pressed(cell(page, 3, 2)), true);
    await page.keyboard.press('a');
    assert.equal(await attr(cell(page, 3, 2), 'data-acc'), '');
    await page.keyboard.press('Alt+ArrowDown');
    assert.match(await attr(cell(page, 3, 2), 'aria-label'), /Mid Tom, step 3 of 16, on, velocity 102, accented/);
    await page.keyboard.press(']');
    await page.keyboard.press(']');
    assert.match(await attr(cell(page, 3, 2), 'aria-label'), /pitch \+2/);
    await page.keyboard.press(',');
    assert.match(await attr(cell(page, 3, 0), 'aria-label'), /of 15/);
    await page.keyboard.press('Control+ArrowRight');
    assert.equal(await pressed(cell(page, 3, 3)), true, 'rotated one step later');
    await page.keyboard.press('m');
    assert.equal(await attr(page.locator('.lane[data-lane="3"] .lane-m'), 'aria-pressed'), 'true');
    await page.keyboard.press('m');
    await page.keyboard.press('Space');
    await page.locator('.play[aria-pressed="true"]').waitFor({ timeout: 5000 });
    await page.keyboard.press('Space');
    await page.locator('.play[aria-pressed="false"]').waitFor({ timeout: 5000 });
    await page.waitForTimeout(300);
    await fromProcessor(page);
    assert.match(await attr(cell(page, 3, 3), 'aria-label'), /Mid Tom, step 4 of 15, on, velocity 102, accented, pitch \+2/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

const variants = ['keypad', 'glyph', 'lumen', 'blocks'];
const zooms = [
  { zoom: 0.5, width: 576, height: 360, layout: 'compact', px: 1, minText: 11 },
  { zoom: 1, width: 1152, height: 720, layout: 'wide', px: 1, minText: 12 },
  { zoom: 2, width: 2304, height: 1440, layout: 'wide', px: 2, minText: 12 },
];

/** Boxes of the regions, overflow, and the smallest text shown. */
function measure() {
  const box = (selector) => {
    const el = document.querySelector(selector);
    if (!el || el.offsetParent === null) return null;
    const r = el.getBoundingClientRect();
    return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)].join(',');
  };
  let smallest = Infinity;
  let smallestWhat = '';
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || !node.textContent.trim() || el.closest('[hidden], .sr-only')) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
    const size = parseFloat(getComputedStyle(el).fontSize);
    if (size < smallest) {
      smallest = size;
      smallestWhat = `${el.className} "${node.textContent.trim().slice(0, 12)}"`;
    }
  }
  const cells = [...document.querySelectorAll('.lane[data-lane="10"] .gc:not([hidden])')];
  const lastCell = cells[cells.length - 1]?.getBoundingClientRect();
  return {
    regions: ['.hdr', '.pattern', '.sound', '.fxm', '.ctabs', '.grid'].map(box).join(' | '),
    overflowX: document.documentElement.scrollWidth - window.innerWidth,
    overflowY: document.documentElement.scrollHeight - window.innerHeight,
    lastCellInside: lastCell ? lastCell.right <= window.innerWidth && lastCell.bottom <= window.innerHeight : false,
    smallest,
    smallestWhat,
    layout: document.body.dataset.layout,
  };
}

test('every interface variant at zoom 0.5, 1 and 2: same layout, nothing cut off, no text too small', async () => {
  const { page, errors } = await openPage();
  // A groove to look at: kick, snare, hats, an accented open hat, a tom with a pitch.
  await clearLanes(page);
  for (const step of [0, 4, 8, 11]) await cell(page, 0, step).click();
  for (const step of [4, 12]) await cell(page, 1, step).click();
  for (let step = 0; step < 16; step += 2) await cell(page, 7, step).click();
  await cell(page, 8, 14).click({ modifiers: ['Shift'] });
  await cell(page, 3, 10).focus();
  await page.keyboard.press('Enter');
  await page.keyboard.press(']');
  await page.keyboard.press('Alt+ArrowDown');
  const layouts = new Map();
  for (const variant of variants) {
    await page.setViewportSize({ width: 1152, height: 720 });
    await page.locator('.settings-btn').click();
    await page.locator(`.variant-choice[data-variant="${variant}"] input`).check();
    await page.getByRole('dialog').getByRole('button', { name: 'Close', exact: true }).click();
    assert.equal(await page.evaluate(() => document.body.dataset.iface), variant);
    for (const z of zooms) {
      await page.setViewportSize({ width: z.width, height: z.height });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await page.screenshot({ path: join(outputDir, `page-${variant}-zoom-${z.zoom}.png`) });
      const m = await page.evaluate(measure);
      assert.equal(m.layout, z.layout, `${variant} ${z.zoom}`);
      assert.ok(m.overflowX <= 0 && m.overflowY <= 0, `${variant} at ${z.zoom} fits the window (${m.overflowX}, ${m.overflowY})`);
      assert.ok(m.lastCellInside, `${variant} at ${z.zoom}: the last lane's last cell is inside the window`);
      assert.ok(m.smallest >= z.minText * z.px - 0.01, `${variant} at ${z.zoom}: smallest text ${m.smallest}px (${m.smallestWhat})`);
      if (z.layout === 'compact') {
        // The compact sound tab's mixer shows all eleven columns without a scroll of its own.
        await page.locator('.ctab[data-ctab="sound"]').click();
        await page.locator('.tab[data-tab="mix"]').click();
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await page.screenshot({ path: join(outputDir, `page-${variant}-zoom-${z.zoom}-mix.png`) });
        const mix = await page.evaluate(() => {
          const el = document.querySelector('.mix');
          return { over: el.scrollHeight - el.clientHeight, across: el.scrollWidth - el.clientWidth, shown: el.clientHeight > 0 };
        });
        assert.ok(mix.shown && mix.over <= 0 && mix.across <= 0, `${variant}: the compact mixer fits (${mix.across}, ${mix.over} px over)`);
        await page.locator('.tab[data-tab="instrument"]').click();
        await page.locator('.ctab[data-ctab="pattern"]').click();
      }
      const key = `${z.zoom}`;
      if (!layouts.has(key)) layouts.set(key, m.regions);
      assert.equal(m.regions, layouts.get(key), `${variant} at ${z.zoom} keeps the regions of the other variants`);
    }
  }
  // The variant chosen last is stored for the next start.
  await fromProcessor(page);
  assert.equal(await page.evaluate(() => document.body.dataset.iface), 'blocks');
  assert.deepEqual(errors, []);
  await page.close();
});

// The selected lane's head takes the instrument's colour in some looks: its
// name and its M and S stay readable there, on and off, in every look.
test('every look keeps the lane heads readable, the selected one too', async () => {
  const { page, errors } = await openPage();
  await page.locator('.lane[data-lane="2"] .lane-name').click();
  await page.locator('.lane[data-lane="3"] .lane-m').click();
  for (const variant of variants) {
    await page.evaluate((v) => {
      document.body.dataset.iface = v;
    }, variant);
    await drawn(page);
    const cases = [
      ['.lane[data-lane="0"] .lane-name', 3],
      ['.lane[data-lane="0"] .lane-m', 4.5],
      ['.lane[data-lane="0"] .lane-s', 4.5],
      ['.lane[data-lane="2"] .lane-name', 3],
      ['.lane[data-lane="2"] .lane-m', 4.5],
      ['.lane[data-lane="2"] .lane-s', 4.5],
      ['.lane[data-lane="3"] .lane-m', 4.5],
    ];
    for (const [selector, least] of cases) {
      const ratio = await page.evaluate(textContrast, selector);
      assert.ok(ratio >= least, `${variant}: ${selector} has a contrast of ${ratio.toFixed(2)}, under ${least}`);
    }
  }
  await page.locator('.lane[data-lane="3"] .lane-m').click();

  // Every lane's name fits its head, a sample's mark beside it, at zoom 0.5
  // (the short names), 1 and 2: what passes the head's edge is cut off.
  const overhangs = () =>
    page.evaluate(() => {
      document.querySelector('.lane[data-lane="2"]').dataset.src = 'sample';
      return [...document.querySelectorAll('.lane .lane-name')].map((name) => {
        const text = document.createRange();
        text.selectNodeContents(name);
        return text.getBoundingClientRect().right - name.getBoundingClientRect().right;
      });
    });
  for (const variant of variants) {
    await page.evaluate((v) => {
      document.body.dataset.iface = v;
    }, variant);
    for (const z of zooms) {
      await page.setViewportSize({ width: z.width, height: z.height });
      await drawn(page);
      const over = await overhangs();
      const cut = over.flatMap((px, lane) => (px > 0.5 ? [`lane ${lane} by ${px.toFixed(1)} px`] : []));
      assert.deepEqual(cut, [], `${variant} at zoom ${z.zoom}: names cut off`);
    }
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// The compact layout's sound tab: every instrument's controls stay above
// the lane's tools (or scroll in their own box), in every look.
test('every look keeps the compact sound tab clear of the lane tools', async () => {
  const { page, errors } = await openPage({ width: 576, height: 360 });
  await page.getByRole('tab', { name: 'Sound' }).click();
  const overlap = () =>
    page.evaluate(() => {
      const sets = document.querySelector('.knob-sets');
      const tools = document.querySelector('.sound .tools').getBoundingClientRect();
      const scrolls = ['auto', 'scroll'].includes(getComputedStyle(sets).overflowY);
      const controls = [...document.querySelectorAll('.knobs:not([data-away]) .ctl')];
      const bottom = scrolls ? sets.getBoundingClientRect().bottom : Math.max(...controls.map((c) => c.getBoundingClientRect().bottom));
      return bottom - tools.top;
    });
  for (const variant of variants) {
    await page.evaluate((v) => {
      document.body.dataset.iface = v;
    }, variant);
    for (let lane = 0; lane < 11; ++lane) {
      await page.locator(`.chips .chip[data-lane="${lane}"]`).click();
      await drawn(page);
      const over = await overlap();
      assert.ok(over <= 0.5, `${variant}, instrument ${lane}: the controls run ${over.toFixed(1)} px over the tools`);
    }
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// The tempo's source, on the program's kind of processor: the ▾ beside the
// tempo and the settings choose it; a source that is missing says so, and a
// MIDI clock that comes (the host's own, into the processor's MIDI) gives
// the tempo, which is then shown, not edited. A screenshot of the header in
// every look.
test('the tempo source is chosen beside the tempo and in the settings, and shows what it follows', async () => {
  const program = await startBridgeHost({ args: ['--play', '--as', 'program'], uiSettings: { iface: 'lumen' } });
  const page = await browser.newPage({ viewport: { width: 1152, height: 720 } });
  const errors = watchForErrors(page);
  try {
    await page.goto(program.url);
    await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
    const tag = page.locator('.sync-tag');
    const tempo = page.locator('.df.tempo');
    assert.equal(await tag.isVisible(), false, "Tavro's own tempo shows no source");

    await page.locator('.sync-open').click();
    const menu = page.getByRole('menu', { name: 'Tempo source' });
    const items = await menu.locator('.menu-item').allTextContents();
    for (const name of ['Tavro’s own tempo', 'JACK transport', 'MIDI clock in', 'Send MIDI clock'])
      assert.ok(
        items.some((t) => t.includes(name)),
        `the menu offers ${name} (${items.join(', ')})`,
      );
    assert.ok(!items.some((t) => t.trim() === 'Host'), 'the program has no host to follow');
    await menu.getByRole('menuitemradio', { name: 'MIDI clock in' }).click();
    await program.waitForLine((line) => line === 'call syncSource');
    await tag.filter({ hasText: 'No clock' }).waitFor({ timeout: 5000 });
    assert.notEqual(await attr(tempo, 'aria-readonly'), 'true', 'with nothing to follow the tempo is still Tavro’s');

    program.command('clock 100');
    await tag.filter({ hasText: /^Clock$/ }).waitFor({ timeout: 10000 });
    await page.locator('.df.tempo .df-value', { hasText: '100.0' }).waitFor({ timeout: 10000 });
    assert.equal(await attr(tempo, 'aria-readonly'), 'true');
    assert.equal(await page.locator('.tap').isDisabled(), true);
    // Typing and the arrows leave a tempo that follows the clock alone.
    await tempo.focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.df.tempo input').count(), 0);
    for (const variant of variants) {
      await page.evaluate((v) => {
        document.body.dataset.iface = v;
      }, variant);
      await drawn(page);
      await page.locator('.hdr').screenshot({ path: join(outputDir, `page-${variant}-sync-clock.png`) });
    }
    await page.evaluate(() => {
      document.body.dataset.iface = 'lumen';
    });
    program.command('clock 0');
    await tag.filter({ hasText: 'No clock' }).waitFor({ timeout: 10000 });

    // The settings: the clock output on; both are the processor's after a reload.
    await page.locator('.settings-btn').click();
    const dialog = page.getByRole('dialog');
    assert.equal(await dialog.getByLabel('Tempo and transport').inputValue(), 'clock');
    await dialog.getByText('Send MIDI clock').click();
    await dialog.getByLabel('Tempo and transport').selectOption('jack');
    await dialog.getByRole('button', { name: 'Close', exact: true }).click();
    await tag.filter({ hasText: 'No JACK' }).waitFor({ timeout: 5000 });
    await page.reload();
    await page.locator('body[data-state="loaded"]').waitFor({ timeout: 15000 });
    await page.locator('.sync-open').click();
    assert.equal(await menu.getByRole('menuitemradio', { name: 'JACK transport' }).getAttribute('aria-checked'), 'true');
    assert.equal(await menu.getByRole('menuitemradio', { name: 'Send MIDI clock' }).getAttribute('aria-checked'), 'true');
    await menu.getByRole('menuitemradio', { name: 'Tavro’s own tempo' }).click();
    await tag.waitFor({ state: 'hidden', timeout: 5000 });
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
    await program.stop();
  }
});
