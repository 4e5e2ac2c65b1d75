// The Jira mirror of tasks brought in from Jira: status changes go to Jira as well, and deleting one
// asks Jira first whether the user may, then deletes it there too. The integrations subsystem owns
// the Jira functions and provides them in the core's features; the widget operations and sign-out
// call them.
import type { CallableClient } from '../gateway/callables';
import type { EntryWidget } from '../model/records';
import { feature } from '../features';

export function isJiraTask(widget: Pick<EntryWidget, 'integrationSource'>): boolean {
  return widget.integrationSource === 'jira';
}

export interface JiraMirror {
  update(widget: EntryWidget): Promise<unknown>;
  mayDelete(widget: EntryWidget & { id: string }): Promise<boolean>;
  remove(widget: EntryWidget & { id: string }): Promise<unknown>;
  /** Forgets the user's own Jira access (sign-out). */
  deleteAccess(): Promise<{ success: boolean }>;
}

export interface JiraMirrorDeps {
  client: () => Promise<CallableClient>;
  organizationId: () => string | null | undefined;
}

// Until the integrations are provided nothing is mirrored and Jira is not asked.
const NO_MIRROR: JiraMirror = {
  update: async () => undefined,
  mayDelete: async () => true,
  remove: async () => undefined,
  deleteAccess: async () => ({ success: false }),
};

export function jiraMirror(deps: JiraMirrorDeps): JiraMirror {
  const mirrorOf = feature('jiraMirror');
  return mirrorOf ? mirrorOf(deps) : NO_MIRROR;
}
