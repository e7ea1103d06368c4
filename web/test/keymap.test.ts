import { describe, expect, it } from 'vitest';
import { ariaKeys, bindingFor, bindingsOf, chordMatches, type KeyPress, type KeyScope, keysOf, keyText } from '../src/model/keymap';

const scopes: KeyScope[] = ['page', 'grid', 'control', 'slot', 'chain'];

function press(key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress {
  return { key, ctrl: false, alt: false, shift: false, ...mods };
}

describe('the keymap', () => {
  // A new binding that also matches a press of an older one would silently
  // take it over (the handlers run the first match).
  it.each(scopes)('no key press runs two bindings of the %s scope', (scope) => {
    const bindings = bindingsOf(scope);
    for (const binding of bindings) {
      const codes =
        binding.chord.code === undefined ? [undefined] : typeof binding.chord.code === 'string' ? [binding.chord.code] : binding.chord.code;
      for (const [key, code] of keysOf(binding.chord).flatMap((k) => codes.map((c) => [k, c] as const))) {
        for (let mods = 0; mods < 8; ++mods) {
          const p = press(key, { code, ctrl: (mods & 1) !== 0, alt: (mods & 2) !== 0, shift: (mods & 4) !== 0 });
          const matching = bindings.filter((b) => chordMatches(b.chord, p));
          expect(matching.length, `${scope} ${JSON.stringify(p)}`).toBeLessThanOrEqual(1);
        }
      }
    }
  });

  it.each([
    { scope: 'page', p: press(' '), command: 'play' },
    { scope: 'page', p: press(' ', { shift: true }), command: 'play' },
    { scope: 'page', p: press(' ', { ctrl: true }), command: null },
    { scope: 'page', p: press('T', { shift: true }), command: 'tap' },
    { scope: 'page', p: press('t', { ctrl: true }), command: null },
    { scope: 'page', p: press('t', { alt: true }), command: null },
    { scope: 'page', p: press('f'), command: 'fill' },
    { scope: 'page', p: press('F', { shift: true }), command: 'switchLayer' },
    { scope: 'page', p: press('z', { ctrl: true }), command: 'undo' },
    { scope: 'page', p: press('Z', { ctrl: true, shift: true }), command: 'redo' },
    { scope: 'page', p: press('y', { ctrl: true }), command: 'redo' },
    { scope: 'page', p: press('z', { ctrl: true, alt: true }), command: null },
    { scope: 'page', p: press('+', { ctrl: true, shift: true }), command: 'zoomIn' },
    { scope: 'page', p: press('_', { ctrl: true, shift: true }), command: 'zoomOut' },
    { scope: 'page', p: press('0', { ctrl: true }), command: 'zoomReset' },
    { scope: 'page', p: press('0'), command: null },
    { scope: 'page', p: press('Escape', { shift: true }), command: 'cancel' },
    { scope: 'grid', p: press('ArrowLeft'), command: 'moveStep', by: -1 },
    { scope: 'grid', p: press('ArrowLeft', { ctrl: true }), command: 'rotate', by: -1 },
    { scope: 'grid', p: press('ArrowUp', { ctrl: true }), command: 'moveLane', by: -1 },
    { scope: 'grid', p: press('ArrowDown', { alt: true, shift: true }), command: 'velocity', by: -1 },
    { scope: 'grid', p: press('End', { ctrl: true }), command: 'lastLane' },
    { scope: 'grid', p: press('Enter'), command: 'toggleStep' },
    { scope: 'grid', p: press('Enter', { shift: true }), command: 'audition' },
    { scope: 'grid', p: press('Backspace'), command: 'stepOff' },
    { scope: 'grid', p: press('Backspace', { ctrl: true }), command: 'clearLane' },
    { scope: 'grid', p: press('{', { shift: true }), command: 'pitch', by: -1 },
    { scope: 'grid', p: press('>', { shift: true }), command: 'rate', by: 1 },
    { scope: 'grid', p: press('.', { alt: true }), command: 'length', by: 1 },
    { scope: 'grid', p: press('C', { ctrl: true, shift: true }), command: 'copy' },
    { scope: 'grid', p: press('s'), command: 'solo' },
    { scope: 'grid', p: press('s', { ctrl: true }), command: null },
    { scope: 'grid', p: press(' '), command: null },
    { scope: 'grid', p: press('t'), command: null },
    { scope: 'control', p: press('PageDown'), command: 'step', by: -8 },
    { scope: 'control', p: press('ArrowRight'), command: 'step', by: 1 },
    { scope: 'control', p: press('Delete', { ctrl: true }), command: null },
    { scope: 'control', p: press('Backspace'), command: 'default' },
    { scope: 'control', p: press('L'), command: 'typeKey' },
    { scope: 'control', p: press('7', { alt: true }), command: null },
    // The pattern slots go by the key's place: Alt+Shift+3 types "#" on one keyboard, "§" on another.
    { scope: 'page', p: press('3', { code: 'Digit3', alt: true }), command: 'chooseSlot', by: 2 },
    { scope: 'page', p: press('#', { code: 'Digit3', alt: true, shift: true }), command: 'chooseSlot', by: 10 },
    { scope: 'page', p: press('§', { code: 'Digit3', alt: true, shift: true }), command: 'chooseSlot', by: 10 },
    { scope: 'page', p: press('8', { code: 'Digit8', alt: true }), command: 'chooseSlot', by: 7 },
    { scope: 'page', p: press('9', { code: 'Digit9', alt: true }), command: null },
    { scope: 'page', p: press('3', { code: 'Digit3' }), command: null },
    { scope: 'page', p: press('3', { code: 'Digit3', alt: true, ctrl: true }), command: null },
    { scope: 'page', p: press('3', { code: 'Numpad3', alt: true }), command: null },
    { scope: 'slot', p: press('ArrowDown'), command: 'moveSlot', by: 8 },
    { scope: 'slot', p: press('ArrowLeft', { alt: true }), command: null },
    { scope: 'slot', p: press('V', { ctrl: true, shift: true }), command: 'pasteSlot' },
    { scope: 'slot', p: press('Delete'), command: 'clearSlot' },
    { scope: 'slot', p: press('F10', { shift: true }), command: 'slotMenu' },
    { scope: 'slot', p: press('F10'), command: null },
    { scope: 'chain', p: press('ArrowUp', { alt: true }), command: 'moveEntry', by: -1 },
    { scope: 'chain', p: press('ArrowUp'), command: 'moveFocus', by: -1 },
    { scope: 'chain', p: press('+', { shift: true }), command: 'repeats', by: 1 },
    { scope: 'chain', p: press('-'), command: 'repeats', by: -1 },
    { scope: 'chain', p: press('Backspace'), command: 'removeEntry' },
    { scope: 'chain', p: press('Backspace', { ctrl: true }), command: null },
  ] as { scope: KeyScope; p: KeyPress; command: string | null; by?: number }[])(
    '$scope: $p.key (ctrl $p.ctrl, alt $p.alt, shift $p.shift) runs $command',
    ({ scope, p, command, by }) => {
      const bound = bindingFor(scope, p);
      expect(bound?.command ?? null).toBe(command);
      if (by !== undefined) expect(bound?.by).toBe(by);
    },
  );

  it.each([
    { text: keyText('page', 'tap'), want: 'T' },
    { text: keyText('page', 'switchLayer'), want: 'Shift+F' },
    { text: keyText('page', 'redo'), want: 'Ctrl+Shift+Z' },
    { text: ariaKeys('page', 'redo'), want: 'Control+Shift+Z Control+Y' },
    { text: ariaKeys('page', 'play'), want: 'Space' },
    { text: ariaKeys('grid', 'audition'), want: 'Shift+Enter' },
    { text: keyText('grid', 'rotate', 1), want: 'Ctrl+Right' },
    { text: keyText('grid', 'rotate', -1, 'symbols'), want: 'Ctrl+←' },
    { text: keyText('grid', 'clearLane', undefined, 'symbols'), want: 'Ctrl+⌫' },
    { text: ariaKeys('grid', 'clearLane'), want: 'Control+Backspace' },
    { text: keyText('page', 'chooseSlot', 0), want: 'Alt+1' },
    { text: keyText('page', 'chooseSlot', 15), want: 'Alt+Shift+8' },
    { text: ariaKeys('page', 'chooseSlot', 9), want: 'Alt+Shift+2' },
    { text: keyText('chain', 'moveEntry', 1, 'symbols'), want: 'Alt+↓' },
  ])('a button or menu shows $want', ({ text, want }) => {
    expect(text).toBe(want);
  });
});
