// Server-sent events read from a byte stream. Bytes may arrive split anywhere, inside a UTF-8
// character or a field name included; events are handed on only when their blank line has arrived.

export interface ServerSentEvent {
  type: string;
  data: string;
}

export interface EventStreamParser {
  push(bytes: Uint8Array): void;
  /** The body ended: an event without its closing blank line is dropped, as browsers do. */
  end(): void;
}

export function createEventStreamParser(onEvent: (event: ServerSentEvent) => void): EventStreamParser {
  const decoder = new TextDecoder('utf-8');
  let pending = '';
  let first = true;
  let data: string[] = [];
  let type = '';

  function dispatch(): void {
    if (data.length > 0) onEvent({ type: type || 'message', data: data.join('\n') });
    data = [];
    type = '';
  }

  function line(text: string): void {
    if (text === '') return dispatch();
    if (text.startsWith(':')) return;
    const colon = text.indexOf(':');
    const field = colon < 0 ? text : text.slice(0, colon);
    let value = colon < 0 ? '' : text.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'data') data.push(value);
    else if (field === 'event') type = value;
  }

  function drain(final: boolean): void {
    let start = 0;
    for (let at = 0; at < pending.length; at++) {
      const char = pending[at];
      if (char !== '\n' && char !== '\r') continue;
      // A "\r" at the end may be the first half of "\r\n": wait for the next bytes.
      if (char === '\r' && at === pending.length - 1 && !final) break;
      line(pending.slice(start, at));
      if (char === '\r' && pending[at + 1] === '\n') at++;
      start = at + 1;
    }
    pending = pending.slice(start);
  }

  return {
    push(bytes) {
      let text = decoder.decode(bytes, { stream: true });
      if (first && text.length > 0) {
        if (text.startsWith('\uFEFF')) text = text.slice(1);
        first = false;
      }
      pending += text;
      drain(false);
    },
    end() {
      pending += decoder.decode();
      drain(true);
      pending = '';
      data = [];
    },
  };
}
