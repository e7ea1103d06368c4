// Menus after the menu-button pattern: a button opens a list of menu items,
// arrow keys move, Enter or Space chooses, Escape closes, and focus goes back
// to the opener. One menu is open at a time.

import { h } from './dom';

export interface MenuItem {
  label: string;
  action?: () => void;
  checked?: boolean;
  disabled?: boolean;
  /** Shown at the right ("Ctrl+Z"). */
  hint?: string;
  /** An extra small button at the right of the item (deleting a user kit). */
  extra?: { label: string; title: string; action: () => void };
  danger?: boolean;
}

export type MenuEntry = MenuItem | { heading: string } | 'separator';

let openMenu: { root: HTMLElement; opener: HTMLElement | null; close: (refocus: boolean) => void } | null = null;

export function closeMenus(refocus = false): void {
  openMenu?.close(refocus);
}

export function menuIsOpen(): boolean {
  return openMenu !== null;
}

/**
 * Opens a menu below `opener` (or at a point, for context menus). The entries
 * are built anew at each opening, so they show the current state.
 */
export function showMenu(
  entries: MenuEntry[],
  place: { opener: HTMLElement } | { x: number; y: number; opener?: HTMLElement },
  label: string,
  focusChecked = true,
): void {
  closeMenus();
  const opener = 'opener' in place && place.opener ? place.opener : null;
  const items: HTMLElement[] = [];
  const root = h('div', { class: 'menu', role: 'menu', 'aria-label': label, tabindex: '-1' });

  const close = (refocus: boolean) => {
    if (openMenu?.root !== root) return;
    openMenu = null;
    root.remove();
    document.removeEventListener('pointerdown', outside, true);
    opener?.setAttribute('aria-expanded', 'false');
    if (refocus) opener?.focus();
  };
  const outside = (event: Event) => {
    if (!root.contains(event.target as Node) && event.target !== opener) close(false);
  };

  for (const entry of entries) {
    if (entry === 'separator') {
      root.append(h('div', { class: 'menu-sep', role: 'separator' }));
      continue;
    }
    if ('heading' in entry) {
      root.append(h('div', { class: 'menu-heading', role: 'presentation', text: entry.heading }));
      continue;
    }
    const role = entry.checked === undefined ? 'menuitem' : 'menuitemradio';
    const item = h(
      'div',
      {
        class: entry.danger ? 'menu-item danger' : 'menu-item',
        role,
        tabindex: '-1',
        'aria-checked': entry.checked === undefined ? undefined : String(entry.checked),
        'aria-disabled': entry.disabled ? 'true' : undefined,
      },
      h('span', { class: 'menu-check', 'aria-hidden': 'true', text: entry.checked ? '●' : '' }),
      h('span', { class: 'menu-label', text: entry.label }),
      entry.hint ? h('span', { class: 'menu-hint', text: entry.hint }) : null,
    );
    const choose = () => {
      if (entry.disabled) return;
      close(true);
      entry.action?.();
    };
    item.addEventListener('click', choose);
    item.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        choose();
      }
    });
    const row = entry.extra
      ? h(
          'div',
          { class: 'menu-row', role: 'none' },
          item,
          h('button', {
            class: 'menu-extra',
            type: 'button',
            tabindex: '-1',
            title: entry.extra.title,
            'aria-label': entry.extra.title,
            text: entry.extra.label,
            onclick: (event: Event) => {
              event.stopPropagation();
              close(true);
              entry.extra?.action();
            },
          }),
        )
      : item;
    items.push(item);
    root.append(row);
  }

  root.addEventListener('keydown', (event) => {
    const at = items.indexOf(document.activeElement as HTMLElement);
    const move = (to: number) => {
      if (items.length === 0) return;
      items[(to + items.length) % items.length].focus();
    };
    switch (event.key) {
      case 'ArrowDown':
        move(at + 1);
        break;
      case 'ArrowUp':
        move(at < 0 ? items.length - 1 : at - 1);
        break;
      case 'Home':
        move(0);
        break;
      case 'End':
        move(items.length - 1);
        break;
      case 'Escape':
        close(true);
        break;
      case 'Tab':
        close(false);
        return;
      default: {
        // First letter jumps to the next item starting with it.
        if (event.key.length === 1 && !event.ctrlKey && !event.altKey) {
          const k = event.key.toLowerCase();
          for (let n = 1; n <= items.length; ++n) {
            const i = (at + n) % items.length;
            if (items[i].textContent?.trim().toLowerCase().startsWith(k)) {
              items[i].focus();
              break;
            }
          }
        }
        return;
      }
    }
    event.preventDefault();
    event.stopPropagation();
  });

  document.body.append(root);
  // Positioning reads the opener's box once, when the menu opens.
  let x: number;
  let y: number;
  if ('x' in place) {
    x = place.x;
    y = place.y;
  } else {
    const r = place.opener.getBoundingClientRect();
    x = r.left;
    y = r.bottom + 2;
  }
  const w = root.offsetWidth;
  const hgt = root.offsetHeight;
  const maxX = window.innerWidth - w - 4;
  const maxY = window.innerHeight - hgt - 4;
  root.style.left = `${Math.max(4, Math.min(x, maxX))}px`;
  root.style.top = `${Math.max(4, Math.min(y, maxY))}px`;

  opener?.setAttribute('aria-expanded', 'true');
  openMenu = { root, opener, close };
  document.addEventListener('pointerdown', outside, true);
  const checked = focusChecked ? items.find((item) => item.getAttribute('aria-checked') === 'true') : undefined;
  const first = checked ?? items.find((item) => item.getAttribute('aria-disabled') !== 'true') ?? items[0];
  (first ?? root).focus();
}

/** A button that opens a menu built by `entries` each time. */
export function menuButton(
  props: { class: string; label: string; text?: string; title?: string },
  entries: () => MenuEntry[],
): HTMLButtonElement {
  const button = h('button', {
    class: props.class,
    type: 'button',
    'aria-haspopup': 'menu',
    'aria-expanded': 'false',
    'aria-label': props.label,
    title: props.title ?? props.label,
    text: props.text ?? props.label,
  });
  const open = () => showMenu(entries(), { opener: button }, props.label);
  button.addEventListener('click', () => {
    if (button.getAttribute('aria-expanded') === 'true') closeMenus(true);
    else open();
  });
  button.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      open();
    }
  });
  return button;
}
