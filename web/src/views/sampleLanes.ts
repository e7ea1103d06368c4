// What each lane plays, shown on its head in every look (a mark for a
// sample, another for a sample that cannot play, nothing for Tavro's own
// sound), and the drop targets for sound files: a lane's head takes a file
// for its instrument, the sound region for the instrument shown there.
//
// The page does not take the drop itself: WebKitGTK loads a dropped file as
// a page when the page leaves the drop alone, which Tavro refuses and turns
// into a sample for the instrument the page named as the target while the
// file was dragged over it (its answer is the "samples" event). A browser
// gives a page no file's path, so nothing else could name the file.

import { instruments, laneCount } from '../model/catalogue';
import { sourceOf, sourceText } from '../model/samples';
import type { Actions } from '../store/actions';
import type { Dirty, Store } from '../store/store';
import { h, setAttr } from './dom';
import type { Grid } from './grid';

/** How long a drop highlight stays after the last drag over it (a drop ends the drags without a word). */
const dropHighlightMs = 400;

export class SampleLanes {
  private readonly marks: HTMLElement[] = [];
  private highlighted: HTMLElement | null = null;
  private highlightTimer = 0;

  constructor(
    private readonly store: Store,
    private readonly actions: Actions,
    private readonly grid: Grid,
    soundRegion: HTMLElement,
  ) {
    grid.rows.forEach((row, i) => {
      const mark = h('span', { class: 'lane-src', 'aria-hidden': 'true' });
      row.name.append(mark);
      this.marks.push(mark);
      this.dropTarget(row.row.querySelector('.lane-head') ?? row.name, () => i);
    });
    this.dropTarget(soundRegion, () => this.store.view.lane);
  }

  /**
   * Whether a drag may carry a file: a file manager offers a list of URIs
   * (WebKitGTK shows it as such, with no "Files" until the drop), a browser
   * shows "Files". The page itself drags nothing of the kind.
   */
  private static carriesFiles(event: DragEvent): boolean {
    const types = event.dataTransfer?.types ?? [];
    return types.includes('Files') || types.includes('text/uri-list');
  }

  private dropTarget(el: Element, lane: () => number): void {
    const over = (event: Event) => {
      if (!SampleLanes.carriesFiles(event as DragEvent)) return;
      // Left alone (no preventDefault): the web view's own load is the drop.
      this.actions.samples.dropTarget(lane());
      this.highlight(el as HTMLElement);
    };
    el.addEventListener('dragenter', over);
    el.addEventListener('dragover', over);
    el.addEventListener('dragleave', (event) => {
      if (event.target === el) this.highlight(null);
    });
  }

  private highlight(el: HTMLElement | null): void {
    if (this.highlighted !== el) {
      if (this.highlighted !== null) setAttr(this.highlighted, 'data-drop', null);
      this.highlighted = el;
      if (el !== null) setAttr(el, 'data-drop', '');
    }
    window.clearTimeout(this.highlightTimer);
    if (el !== null) this.highlightTimer = window.setTimeout(() => this.highlight(null), dropHighlightMs);
  }

  render(d: Dirty): void {
    if (!d.all && d.samples === 0) return;
    for (let i = 0; i < laneCount; ++i) {
      if (!d.all && (d.samples & (1 << i)) === 0) continue;
      const entry = this.store.samples.samples[i] ?? null;
      const row = this.grid.rows[i];
      const source = sourceOf(entry);
      setAttr(row.row, 'data-src', source === 'own' ? null : source);
      setAttr(this.marks[i], 'title', source === 'own' ? null : sourceText(i, entry));
      setAttr(row.name, 'aria-label', `${source === 'own' ? instruments[i].name : sourceText(i, entry)}: select and play`);
    }
  }
}
