// One voice upload: the file goes to the service's transcriber, the JSON reply comes back.
import { postAiForm } from '../core/gateway/ai';

export const VOICE_TIMEOUT_MS = 15_000;

// The web view sends only a few requests to one host at once and holds the rest in a queue of its
// own, where their time limit would already run: a meeting whose chunks come faster than they are
// transcribed would lose them as timeouts there. Uploads beyond these wait here instead, each
// timed from the moment it is really sent.
export const VOICE_UPLOADS_AT_ONCE = 4;
let uploading = 0;
const waitingUploads: (() => void)[] = [];

function uploadTurn(): Promise<void> {
  if (uploading < VOICE_UPLOADS_AT_ONCE) {
    uploading += 1;
    return Promise.resolve();
  }
  return new Promise((resolve) => waitingUploads.push(resolve));
}

// Hands the turn straight to the longest-waiting upload, so the uploads go in their order of arrival.
function endUploadTurn(): void {
  const next = waitingUploads.shift();
  if (next) next();
  else uploading -= 1;
}

export interface VoiceReply {
  text?: unknown;
  [key: string]: unknown;
}

/**
 * An upload that may well succeed when the same file is sent again later (a busy transcriber, a time
 * limit that ran out); `retryAfterMs` is the pause the service asked for, if it named one.
 */
export class RetryableVoiceError extends Error {
  constructor(
    message: string,
    readonly reason: 'busy' | 'timeout',
    readonly retryAfterMs: number | null = null,
  ) {
    super(message);
    this.name = 'RetryableVoiceError';
  }
}

const LONGEST_ASKED_PAUSE_MS = 60_000;

/** The pause a "Retry-After" header asks for: whole seconds or an HTTP date; null when absent or unreadable. */
export function retryAfterMs(header: string | null, now = Date.now()): number | null {
  if (header === null || header.trim() === '') return null;
  const text = header.trim();
  const pause = /^\d+$/.test(text) ? Number(text) * 1000 : Date.parse(text) - now;
  if (!Number.isFinite(pause)) return null;
  return Math.min(Math.max(pause, 0), LONGEST_ASKED_PAUSE_MS);
}

function failureOf(error: unknown, timedOut: boolean): Error {
  // The transcriber dropped a request whose client gave up, so the same file can come again.
  if (timedOut) return new RetryableVoiceError('Request timeout', 'timeout');
  if (error instanceof Error) return error;
  return new Error('Unknown error occurred');
}

/** What an upload names: its stream (recording and source) and itself, so a later chunk may revise it. */
export interface VoiceUploadNames {
  stream: string;
  chunk: string;
}

export function useVoiceTranscription(access: string, voiceUrl: string, timeoutMs = VOICE_TIMEOUT_MS) {
  async function sendForTranscription(
    bytes: Uint8Array,
    language = 'en',
    names?: VoiceUploadNames,
  ): Promise<VoiceReply> {
    const form = new FormData();
    // The type label says opus although the file holds Vorbis; the service reads the bytes, not the label.
    form.append('file', new Blob([bytes as BlobPart], { type: 'audio/ogg; codecs=opus' }), 'audio.ogg');
    form.append('model', 'whisper-1');
    form.append('language', language);
    form.append('response_format', 'text');
    if (names) {
      form.append('stream', names.stream);
      form.append('chunk', names.chunk);
    }
    await uploadTurn();
    let turn = true;
    // The turn covers the timed part only: a body slow to come holds no later upload back.
    const endTurn = () => {
      if (turn) endUploadTurn();
      turn = false;
    };
    const abort = new AbortController();
    let timedOut = false;
    // Only the wait for the status line and headers is timed; the body is read without a limit.
    const timer = setTimeout(() => {
      timedOut = true;
      abort.abort();
    }, timeoutMs);
    try {
      const response = await postAiForm(voiceUrl, form, { headers: { Authorization: access }, signal: abort.signal });
      clearTimeout(timer);
      endTurn();
      if (response.status === 503) {
        // The body is small and says only that it is busy; read it so the connection is free again.
        await response.arrayBuffer().catch(() => undefined);
        const asked = retryAfterMs(response.headers.get('Retry-After'));
        throw new RetryableVoiceError(`HTTP error! status: ${response.status}`, 'busy', asked);
      }
      if (!response.ok) throw new Error(`HTTP error! status: ${response.status}`);
      return (await response.json()) as VoiceReply;
    } catch (error) {
      if (error instanceof RetryableVoiceError) throw error;
      throw failureOf(error, timedOut);
    } finally {
      clearTimeout(timer);
      endTurn();
    }
  }
  return { sendForTranscription };
}
