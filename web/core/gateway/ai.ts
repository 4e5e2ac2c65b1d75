// The AI endpoints: the one place that knows their addresses and sends them requests. Replies come
// back as the fetch reply, so the callers read streamed bodies as they arrive.
import { getAppConfig } from '../config/app-config';
import { useRuntimeConfig } from '../config/runtime';
import { callableClient, type CallableClient } from './callables';
import { initializeService } from './service';

export const VOICE_PATH = '/ostrelle/voice';

export function aiTarget(): string {
  const target = getAppConfig('ai.target');
  return typeof target === 'string' ? target : '';
}

export function aiSignature(): string {
  const signature = getAppConfig('ai.signature');
  return typeof signature === 'string' ? signature : '';
}

/** The voice upload ignores `ai.target`: it goes to the host of the built-in AI address. */
export function aiVoiceUrl(): string {
  const builtIn = useRuntimeConfig().ai.target;
  return new URL(builtIn).origin + VOICE_PATH;
}

export interface AiRequestOptions {
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

/** POST a JSON body to `ai.target` + path (appended unchanged, no separator added). */
export function postAiJson(path: string, body: unknown, options: AiRequestOptions = {}): Promise<Response> {
  return fetch(aiTarget() + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...options.headers },
    body: JSON.stringify(body),
    signal: options.signal,
  });
}

/** POST a multipart form to a full AI address; the browser sets the form's content type. */
export function postAiForm(url: string, form: FormData, options: AiRequestOptions = {}): Promise<Response> {
  return fetch(url, { method: 'POST', headers: options.headers, body: form, signal: options.signal });
}

/** An image of a chat message, fetched so it can travel inline as a data URL. */
export async function fetchImage(url: string): Promise<{ contentType: string; bytes: ArrayBuffer }> {
  const response = await fetch(url);
  if (!response.ok) throw new Error('Network response was not ok');
  return { contentType: response.headers.get('Content-Type') ?? '', bytes: await response.arrayBuffer() };
}

let toolClientOverride: CallableClient | null = null;

/** Tests only: `executeAiTool` goes to this client until it is set back to null. */
export function useAiToolClientForTests(client: CallableClient | null): void {
  toolClientOverride = client;
}

export interface ExecuteAiToolRequest {
  toolId: string;
  args: Record<string, unknown>;
  organizationId: string | null;
}

/** Runs a tool that has no client side on the service; the reply's `data` is the tool's result. */
export async function executeAiTool(request: ExecuteAiToolRequest): Promise<{ data: unknown }> {
  const client = toolClientOverride ?? callableClient((await initializeService()).functions);
  return client.call('executeAiTool', { ...request });
}

export const IMAGE_PATH = '/replicate/flux';

/** The image endpoint: {`data`: [image URL, ...]}, read as JSON whatever the status. */
export function requestImage(prompt: string): Promise<Response> {
  return postAiJson(IMAGE_PATH, { prompt, output_quality: 80, signature: aiSignature() });
}

/** One page through the page-to-markdown reader, whose address the caller built. */
export function fetchReaderPage(address: string): Promise<Response> {
  return fetch(address, { headers: { 'X-Return-Format': 'markdown' } });
}
