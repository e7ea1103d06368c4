// Messages from the native side ("msg"): warnings stay 8 s and are announced
// as alerts, information stays 4 s. The last five are kept.

import type { AudioOutput } from '../api';

const warningStarts = ["Can't", 'Damaged', 'Not a', 'Made by', 'Busy', 'Nothing', 'Type', 'No ', 'MIDI timing', 'JACK went'];

/** Where the program's audio settings are, as the status line links to them. */
export const audioSettingsLink = 'Audio & MIDI…';

/** What the status line says while the program's output does not run, before the link; "" while it runs. */
export function audioOutputState(audio: AudioOutput): string {
  switch (audio) {
    case 'none':
      return 'No audio output:';
    case 'lost':
      return 'JACK went away, waiting for it:';
    case 'running':
      return '';
  }
}

/** The message for a press of Play while nothing can be heard. */
export function audioOutputText(audio: AudioOutput): string {
  return `${audioOutputState(audio)} ${audioSettingsLink}`;
}

export type MessageKind = 'warning' | 'info';

export function messageKind(text: string): MessageKind {
  return warningStarts.some((start) => text.startsWith(start)) ? 'warning' : 'info';
}

export function messageDurationMs(kind: MessageKind): number {
  return kind === 'warning' ? 8000 : 4000;
}

export interface Message {
  text: string;
  kind: MessageKind;
  time: number;
}

export const messagesKept = 5;

export class MessageLog {
  readonly recent: Message[] = [];

  /** Adds a non-empty message; returns it, or null for an empty text. */
  add(text: unknown, now: number): Message | null {
    if (typeof text !== 'string' || text.trim() === '') return null;
    const message = { text, kind: messageKind(text), time: now };
    this.recent.unshift(message);
    if (this.recent.length > messagesKept) this.recent.length = messagesKept;
    return message;
  }
}
