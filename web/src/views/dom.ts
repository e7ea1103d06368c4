// Small helpers to build the page's elements once. Nothing here runs per
// frame: views keep references to the elements they build and change only
// attributes, text and transforms afterwards.

import type { KeyPress } from '../model/keymap';

type Props = Record<string, string | number | boolean | undefined | null | EventListener>;
type Child = Node | string | null | undefined | false;

/** Creates an element: attributes from `props` ("on…" keys become listeners), then the children. */
export function h<K extends keyof HTMLElementTagNameMap>(tag: K, props: Props = {}, ...children: Child[]): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  for (const key in props) {
    const value = props[key];
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on') && typeof value === 'function') {
      el.addEventListener(key.slice(2), value);
    } else if (key === 'class') {
      el.className = String(value);
    } else if (key === 'text') {
      el.textContent = String(value);
    } else {
      el.setAttribute(key, value === true ? '' : String(value));
    }
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child);
  }
  return el;
}

/** Sets text only when it differs (a text write costs a style and layout pass). */
export function setText(el: Element, text: string): void {
  if (el.textContent !== text) el.textContent = text;
}

/** Sets or removes an attribute only when it differs. */
export function setAttr(el: Element, name: string, value: string | null): void {
  if (value === null) {
    if (el.hasAttribute(name)) el.removeAttribute(name);
  } else if (el.getAttribute(name) !== value) {
    el.setAttribute(name, value);
  }
}

export function setFlag(el: Element, name: string, on: boolean): void {
  setAttr(el, name, on ? '' : null);
}

/** Whether a keyboard event comes from a text field (global shortcuts then do nothing). */
export function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) {
    return !['checkbox', 'radio', 'button', 'range', 'submit', 'reset'].includes(target.type);
  }
  return false;
}

/**
 * Clears the document's selection once no text field has the focus. A text
 * field leaves its caret behind as the document's selection when it loses
 * the focus (or leaves the page with a dialog), and with a selection in place
 * the browser does work for it in every frame while the pattern plays
 * (about a third more of the page's time in Chromium). The page has no text
 * to select outside its fields.
 */
export function dropLeftoverSelection(): void {
  if (inTextField(document.activeElement)) return;
  // Even with no range to show, the browser may still hold the field's caret.
  document.getSelection()?.removeAllRanges();
}

/** Wheel movement in notches (50 px per notch, lines and pages converted). */
export function wheelNotches(event: WheelEvent): number {
  const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? 400 : 1;
  return (-event.deltaY * unit) / 50;
}

/** The platform's modifier for shortcuts (Ctrl on Linux). */
export function primary(event: KeyboardEvent | MouseEvent): boolean {
  return event.ctrlKey || event.metaKey;
}

/** A key press as the keymap matches it. */
export function keyPress(event: KeyboardEvent): KeyPress {
  return { key: event.key, code: event.code, ctrl: primary(event), alt: event.altKey, shift: event.shiftKey };
}

let idCounter = 0;
export function uniqueId(prefix: string): string {
  return `${prefix}-${++idCounter}`;
}
