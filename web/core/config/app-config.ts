// Remote application configuration: values from the INIT_APP reply, else built-in defaults.
import { useRuntimeConfig } from './runtime';
import { useDailyAppState } from '../store/initialize';

function valueAt(source: unknown, path: readonly string[]): unknown {
  let node: unknown = source;
  for (const part of path) {
    if (node === null || typeof node !== 'object' || !(part in node)) return undefined;
    node = (node as Record<string, unknown>)[part];
  }
  return node;
}

function builtInDefaults(): Record<string, unknown> {
  const config = typeof window !== 'undefined' ? window.__OSTRELLE_CONFIG__ : undefined;
  return { ai: { target: config?.ai.target ?? null, signature: config?.ai.signature ?? null } };
}

export function getAppConfig(key: string): unknown {
  const path = key.split('.');
  const fromReply = valueAt(useDailyAppState().value.actual, path);
  if (fromReply !== undefined) return fromReply;
  const fallback = valueAt(builtInDefaults(), path);
  return fallback === undefined ? null : fallback;
}

export function defaultSystemPrompt(): string {
  return `You are helpful assistant in ${useRuntimeConfig().webDomain} app.`;
}

export function getAppPrompts(name: string): string {
  const prompt = useDailyAppState().value.actual.prompts?.[name];
  return typeof prompt === 'string' ? prompt : defaultSystemPrompt();
}
