// Modal dialogs on the platform's <dialog> element (focus stays inside,
// Escape cancels, focus returns to where it was): confirmations, a name
// prompt, and any form the page builds (settings, shortcuts, a step's
// details, the loop export).

import type { Asker } from '../store/actions';
import { dropLeftoverSelection, h } from './dom';

export interface DialogHandle {
  dialog: HTMLDialogElement;
  close(): void;
}

/** Shows a modal dialog with a title and a body; `onClose` runs once when it closes. */
export function showDialog(title: string, body: Node[], onClose?: () => void, className = ''): DialogHandle {
  const returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const heading = h('h2', { class: 'dlg-title', text: title, id: `dlg-${Date.now()}` });
  const dialog = h('dialog', { class: `dlg ${className}`.trim(), 'aria-labelledby': heading.id }, heading, ...body);
  let closed = false;
  dialog.addEventListener('close', () => {
    if (closed) return;
    closed = true;
    dialog.remove();
    onClose?.();
    returnTo?.focus();
    // A field of the dialog may have left its caret as the page's selection.
    dropLeftoverSelection();
  });
  // Keys inside a dialog never reach the page's shortcuts.
  dialog.addEventListener('keydown', (event) => event.stopPropagation());
  document.body.append(dialog);
  dialog.showModal();
  return { dialog, close: () => dialog.open && dialog.close() };
}

function buttons(...items: HTMLElement[]): HTMLElement {
  return h('div', { class: 'dlg-buttons' }, ...items);
}

export function button(text: string, onclick: () => void, primaryButton = false, danger = false): HTMLButtonElement {
  return h('button', {
    type: 'button',
    class: `btn${primaryButton ? ' primary' : ''}${danger ? ' danger' : ''}`,
    text,
    onclick: () => onclick(),
  });
}

/** A whole-number field of a dialog's form. */
export function numberField(label: string, value: number, min: number, max: number, unit = ''): HTMLInputElement {
  return h('input', {
    type: 'number',
    class: 'dlg-number',
    value: String(value),
    min: String(min),
    max: String(max),
    step: '1',
    'aria-label': label + (unit ? ` (${unit})` : ''),
  });
}

/** A labelled row of a dialog's form, with its unit after the field. */
export function dialogField(label: string, input: HTMLElement, unit = ''): HTMLElement {
  return h('label', { class: 'dlg-field' }, h('span', { text: label }), input, unit ? h('span', { class: 'dlg-unit', text: unit }) : null);
}

export const asker: Asker = {
  confirm(text, ok, offerDontAsk = false) {
    return new Promise((resolve) => {
      let answer = { ok: false, dontAsk: false };
      const check = h('input', { type: 'checkbox', id: 'dlg-dontask' });
      const okButton = button(
        ok,
        () => {
          answer = { ok: true, dontAsk: check.checked };
          handle.close();
        },
        true,
        ok === 'Delete' || ok === 'Reset',
      );
      const body = [
        h('p', { class: 'dlg-text', text }),
        offerDontAsk ? h('label', { class: 'dlg-check' }, check, ' Don’t ask again') : null,
        buttons(
          button('Cancel', () => handle.close()),
          okButton,
        ),
      ].filter((n): n is HTMLElement => n !== null);
      const handle = showDialog(ok, body, () => resolve(answer));
      okButton.focus();
    });
  },
  prompt(title, label, initial) {
    return new Promise((resolve) => {
      let answer: string | null = null;
      const input = h('input', { type: 'text', class: 'dlg-input', value: initial, 'aria-label': label, maxlength: '64' });
      const form = h(
        'form',
        { method: 'dialog' },
        h('label', { class: 'dlg-field' }, h('span', { text: label }), input),
        buttons(
          button('Cancel', () => handle.close()),
          h('button', { type: 'submit', class: 'btn primary', text: 'Save' }),
        ),
      );
      form.addEventListener('submit', (event) => {
        event.preventDefault();
        answer = input.value;
        handle.close();
      });
      const handle = showDialog(title, [form], () => resolve(answer));
      input.select();
    });
  },
};
