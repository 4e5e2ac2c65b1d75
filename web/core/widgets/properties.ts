// The property value records of an entry or a task, and the texts built from a record that the
// entry and task screens share.
import { localUpdatedAt, type ServiceTimestamp } from '../model/work-items';

/** One value under `properties`, as `updateProperty` writes it. */
export interface PropertyValueRecord<T = unknown> {
  value: T;
  updatedAt: string;
  lastUpdateBy: string | null;
  lastUpdateType: 'schema_property';
}

export function propertyValueRecord<T>(
  value: T,
  uid: string | null | undefined,
  now: Date = new Date(),
): PropertyValueRecord<T> {
  return { value, updatedAt: now.toISOString(), lastUpdateBy: uid ?? null, lastUpdateType: 'schema_property' };
}

/**
 * A copy of the record whose `properties` holds a value record at the dotted path ("WORK.status").
 * The groups along the path are copied, so the caller's record is never changed.
 */
export function withProperty<W extends { properties?: Record<string, unknown> } | object>(
  widget: W,
  path: string,
  value: unknown,
  uid: string | null | undefined,
  now: Date = new Date(),
): W & { properties: Record<string, unknown> } {
  const parts = path.split('.').filter((part) => part !== '');
  if (parts.length === 0) throw new Error('A property path names at least one property');
  const properties: Record<string, unknown> = {
    ...((widget as { properties?: Record<string, unknown> }).properties ?? {}),
  };
  let group = properties;
  for (const part of parts.slice(0, -1)) {
    const next = group[part];
    const copy = next && typeof next === 'object' ? { ...(next as Record<string, unknown>) } : {};
    group[part] = copy;
    group = copy;
  }
  group[parts[parts.length - 1]!] = propertyValueRecord(value, uid, now);
  return { ...widget, properties };
}

export function withLocalUpdatedAt<W extends object>(
  widget: W,
  now: Date = new Date(),
): W & { updatedAt: ServiceTimestamp } {
  return { ...widget, updatedAt: localUpdatedAt(now) };
}

/** "Deleting: " and the title, cut to its first 10 characters and "..." when longer than 13. */
export function deletingMessage(title: string | null | undefined): string {
  const text = title ?? '';
  const characters = Array.from(text);
  const shown = characters.length > 13 ? `${characters.slice(0, 10).join('')}...` : text;
  return `Deleting: ${shown}`;
}
