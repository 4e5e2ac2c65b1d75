// Timestamps travel as {_seconds, _nanoseconds}, the form the web client reads everywhere.
export interface Timestamp {
  _seconds: number;
  _nanoseconds: number;
}

export function timestampFromMillis(millis: number): Timestamp {
  const seconds = Math.floor(millis / 1000);
  return { _seconds: seconds, _nanoseconds: (millis - seconds * 1000) * 1_000_000 };
}

export function now(): Timestamp {
  return timestampFromMillis(Date.now());
}

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

// Accepts an ISO 8601 text; returns null when it does not name a moment.
export function timestampFromIso(text: string): Timestamp | null {
  const millis = Date.parse(text);
  return Number.isFinite(millis) ? timestampFromMillis(millis) : null;
}
