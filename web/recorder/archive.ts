// The local archive of meetings: IndexedDB "transcriptions-archive", store "sessions". Each record
// names the user and organization it belongs to, and a user sees and deletes only their own
// meetings of the active organization; records without an owner are nobody's to show.
import { computed } from 'vue';
import { formatDate } from '../core/model/date-format';
import { useCurrentUser } from '../core/gateway/auth-state';
import { useDailyAppState } from '../core/store/initialize';
import { useSharedState } from '../core/store/shared';
import type { TranscriptItem } from './transcript';

export const ARCHIVE_DB = 'transcriptions-archive';
export const ARCHIVE_STORE = 'sessions';

export interface ArchivedSession {
  id: number;
  timestamp: number;
  transcriptions: TranscriptItem[];
  completion: string;
  uid: string;
  organizationId: string;
}

function states() {
  return {
    transcriptionDb: useSharedState<IDBDatabase | null>('transcriptionDb', () => null),
    archivedSessions: useSharedState<ArchivedSession[]>('archivedSessions', () => []),
    isLoadingArchive: useSharedState('isLoadingArchive', () => false),
    archiveError: useSharedState<string | null>('archiveError', () => null),
    // How many shown views use the archive: the connection closes when the last one goes.
    archiveUsers: useSharedState('archiveUsers', () => 0),
  };
}

function owner(): { uid: string; organizationId: string } | null {
  const uid = useCurrentUser().value?.uid;
  const organizationId = useDailyAppState().value.actual.activeOrganization?.id;
  return uid && organizationId ? { uid, organizationId } : null;
}

function request<T>(pending: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    pending.onsuccess = () => resolve(pending.result);
    pending.onerror = () => reject(pending.error);
  });
}

function done(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error ?? new Error('The transaction was aborted'));
  });
}

function openDatabase(): Promise<IDBDatabase> {
  const opening = indexedDB.open(ARCHIVE_DB, 1);
  opening.onupgradeneeded = () => {
    const db = opening.result;
    if (!db.objectStoreNames.contains(ARCHIVE_STORE)) {
      db.createObjectStore(ARCHIVE_STORE, { keyPath: 'id', autoIncrement: true }).createIndex('timestamp', 'timestamp');
    }
  };
  return request(opening);
}

/** "MMMM D, YYYY h:mm A" in local time, e.g. "March 1, 2026 9:05 PM". */
export function getFormattedDate(millis: number): string {
  const date = new Date(millis);
  const hours = date.getHours();
  const hour = hours % 12 === 0 ? 12 : hours % 12;
  const minutes = String(date.getMinutes()).padStart(2, '0');
  return `${formatDate(date, 'MMMM D, YYYY')} ${hour}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}

async function ownSessions(db: IDBDatabase): Promise<ArchivedSession[]> {
  const me = owner();
  if (!me) return [];
  const all = await request(db.transaction(ARCHIVE_STORE, 'readonly').objectStore(ARCHIVE_STORE).getAll());
  return (all as ArchivedSession[]).filter(
    (session) => session.uid === me.uid && session.organizationId === me.organizationId,
  );
}

export function useTranscriptionArchive() {
  const s = states();

  async function load(): Promise<void> {
    const db = s.transcriptionDb.value;
    if (!db) return;
    s.isLoadingArchive.value = true;
    try {
      const sessions = await ownSessions(db);
      s.archivedSessions.value = sessions.sort((a, b) => b.timestamp - a.timestamp);
    } catch (error) {
      console.error('Failed to load archived sessions:', error);
      s.archiveError.value = 'Failed to load archived sessions';
    } finally {
      s.isLoadingArchive.value = false;
    }
  }

  /** A view that uses the archive is shown: open the connection unless one is open, then load. */
  async function acquire(): Promise<void> {
    s.archiveUsers.value++;
    if (s.transcriptionDb.value) return load();
    try {
      const db = await openDatabase();
      if (s.archiveUsers.value === 0) return db.close();
      if (s.transcriptionDb.value) db.close();
      else s.transcriptionDb.value = db;
      await load();
    } catch (error) {
      console.error('Failed to initialize transcription archive:', error);
      s.archiveError.value = 'Failed to initialize local storage';
    }
  }

  /** The view goes; the last one closes the connection. */
  function release(): void {
    s.archiveUsers.value = Math.max(0, s.archiveUsers.value - 1);
    if (s.archiveUsers.value > 0) return;
    s.transcriptionDb.value?.close();
    s.transcriptionDb.value = null;
  }

  async function archiveSession(items: readonly TranscriptItem[], completion: string): Promise<void> {
    const db = s.transcriptionDb.value;
    const me = owner();
    if (!db || items.length === 0 || !me) return;
    try {
      const transaction = db.transaction(ARCHIVE_STORE, 'readwrite');
      transaction.objectStore(ARCHIVE_STORE).add({
        timestamp: Date.now(),
        transcriptions: items.map(({ text, timestamp, source }) => ({ text, timestamp, source })),
        completion,
        uid: me.uid,
        organizationId: me.organizationId,
      });
      await done(transaction);
      await load();
    } catch (error) {
      console.error('Failed to archive session:', error);
      s.archiveError.value = 'Failed to archive session';
    }
  }

  async function deleteSession(id: number): Promise<void> {
    const db = s.transcriptionDb.value;
    if (!db) return;
    try {
      const transaction = db.transaction(ARCHIVE_STORE, 'readwrite');
      const store = transaction.objectStore(ARCHIVE_STORE);
      const me = owner();
      const reading = store.get(id);
      reading.onsuccess = () => {
        const record = reading.result as ArchivedSession | undefined;
        if (record && me && record.uid === me.uid && record.organizationId === me.organizationId) store.delete(id);
      };
      await done(transaction);
      await load();
    } catch (error) {
      console.error('Failed to delete session:', error);
      s.archiveError.value = 'Failed to delete session';
    }
  }

  /** Clears the signed-in user's meetings of this organization; other users' records stay. */
  async function clearArchive(): Promise<void> {
    const db = s.transcriptionDb.value;
    if (!db) return;
    try {
      const own = await ownSessions(db);
      const transaction = db.transaction(ARCHIVE_STORE, 'readwrite');
      const store = transaction.objectStore(ARCHIVE_STORE);
      for (const session of own) store.delete(session.id);
      await done(transaction);
      s.archivedSessions.value = [];
    } catch (error) {
      console.error('Failed to clear archive:', error);
      s.archiveError.value = 'Failed to clear archive';
    }
  }

  return {
    archivedSessions: s.archivedSessions,
    isLoading: s.isLoadingArchive,
    error: computed(() => s.archiveError.value),
    archiveError: s.archiveError,
    acquire,
    release,
    load,
    archiveSession,
    deleteSession,
    clearArchive,
    getFormattedDate,
  };
}
