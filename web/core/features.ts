// The few pieces a lower floor shows or calls from a higher one (see the order in
// tests/layering.test.ts): each is declared here with its props, events or signature, the app's
// start-up provides them, and this is the one table filled at run time. Everything else is a
// plain import downward.
import { markRaw, type Component } from 'vue';
import type { JiraMirror, JiraMirrorDeps } from './widgets/jira-mirror';
import type { ChatMessage, ToolDefinition } from './model/ai-types';
import type { EntryRecord, EntryWidget } from './model/records';

/** One request to the AI service; resolves to the whole answer's text. */
export type AIQuery = (
  query: string,
  context?: ChatMessage[],
  tools?: ToolDefinition[],
  queryType?: string,
  responseFormat?: unknown,
) => Promise<string>;

/** The entries' editor of one entry as the task modal shows it over a task. */
export interface EntryEditorProps {
  type: 'task';
  entry: EntryWidget | null;
  trigger?: string;
  taskProperties?: Record<string, unknown> | null;
  onCloseFunction?: (() => unknown) | null;
  /** "click:saveButton" and "click:createButton", each with the edited entry. */
  'onClick:saveButton'?: (entry: EntryRecord) => unknown;
  'onClick:createButton'?: (entry: EntryRecord) => unknown;
}

/** A component taking `EntryEditorProps`, with the slot "properties" for the task's fields. */
export type EntryEditorComponent = Component;

export interface Features {
  /** The entry editor (owned by the entries), shown by the task screens. */
  entryEditor: EntryEditorComponent;
  /** The AI request layer (owned by the AI folder), asked by the task screens. */
  aiQuery: AIQuery;
  /** Shares or shows an invitation (owned by the organization); true when one was shown. */
  openInvitation: () => Promise<boolean>;
  /** The Jira functions (owned by the integrations) that the core's widget operations call. */
  jiraMirror: (deps: JiraMirrorDeps) => JiraMirror;
}

const provided: Partial<Features> = {};

export function provideFeatures(next: Partial<Features>): void {
  for (const [name, value] of Object.entries(next) as [keyof Features, unknown][]) {
    (provided as Record<string, unknown>)[name] = name === 'entryEditor' && value ? markRaw(value as object) : value;
  }
}

/** The provided piece, or null before the start-up has provided it. */
export function feature<K extends keyof Features>(name: K): Features[K] | null {
  return provided[name] ?? null;
}

/** The whole answer's text; rejects, as the AI layer does, while no AI query is provided. */
export function asyncAIQuery(...args: Parameters<AIQuery>): Promise<string> {
  const query = feature('aiQuery');
  if (!query) return Promise.reject(new Error('No AI query was offered'));
  return query(...args);
}

/** True when an invitation was shared or shown; false while none is provided. */
export function openInvitation(): Promise<boolean> {
  return feature('openInvitation')?.() ?? Promise.resolve(false);
}
