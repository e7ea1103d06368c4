// Messages from the native side ("msg"): warnings stay 8 s and are announced
// as alerts, information stays 4 s. The last five are kept.

const warningStarts = ["Can't", 'Damaged', 'Not a', 'Made by', 'Busy', 'Nothing', 'Type', 'No ', 'MIDI timing'];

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
