// The writes both service fault benchmarks make, and the count of what was kept of them afterwards:
// accounts sign in, entries and comments read back (with each entry's commentsCount), files download
// with the same bytes.
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import os from 'node:os';
import {
  createUserWithEmailAndPassword,
  signInWithEmailAndPassword,
  getStorage,
  connectStorageEmulator,
  ref,
  uploadBytes,
  getBytes,
} from '../../emulators/test/sdk.mjs';
import { settings, newClient, signInAgain } from '../../emulators/test/helpers.mjs';

export const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

export const load = () =>
  os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(', ');

export function storageOf(user) {
  const storage = getStorage(user.app, `gs://${settings.projectId}.appspot.com`);
  connectStorageEmulator(storage, settings.host, settings.ports.storage);
  return storage;
}

export async function newAccount(prefix) {
  const email = `${prefix}-${randomUUID()}@test.local`;
  const password = 'password-' + randomUUID();
  const credential = await createUserWithEmailAndPassword(newClient().auth, email, password);
  return { email, password, uid: credential.user.uid };
}

export async function addComment(owner, entryId, n) {
  const comment = await owner.call('dailyReactions', {
    actionType: 'ADD_COMMENT',
    newComment: {
      resourceId: entryId,
      resourceType: 'widget',
      comment: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: `c${n}` }] }] },
    },
  });
  return { id: comment.id, entryId };
}

export async function uploadFile(owner, storage, organization, size) {
  const bytes = randomBytes(size);
  const name = `organizations/${organization}/posts/${owner.uid}/${randomUUID()}.bin`;
  await uploadBytes(ref(storage, name), bytes, { contentType: 'application/octet-stream' });
  return { name, sha: sha(bytes), size: bytes.length };
}

/**
 * Looks for every write of `answered` ({accounts, entries, comments, files}) and the owner's account,
 * adding to `losses` what is missing. Resolves to the count found per kind and the commentsCount of
 * each entry read back.
 */
export async function countKept({ owner, organization, answered, retried, losses }) {
  const found = { accounts: 0, entries: 0, comments: 0, files: 0 };
  for (const account of [owner, ...answered.accounts]) {
    try {
      const credential = await retried(() =>
        signInWithEmailAndPassword(newClient().auth, account.email, account.password),
      );
      if (credential.user.uid === account.uid) found.accounts++;
      else losses.push(`account ${account.email} signs in as another uid`);
    } catch (error) {
      losses.push(`account ${account.email}: ${error.code ?? error.message}`);
    }
  }

  const reader = await retried(() => signInAgain(owner));
  const counts = new Map();
  for (let i = 0; i < answered.entries.length; i += 100) {
    const batch = answered.entries.slice(i, i + 100);
    const { widgets } = await retried(() =>
      reader.call('dailyInit', {
        type: 'FETCH_DATA',
        setOrganizationId: organization,
        widgets: batch.map((e) => e.id),
        workspaces: [],
      }),
    );
    batch.forEach((entry, k) => {
      const widget = widgets[k];
      if (widget?.exists && widget.data.title === entry.title) {
        found.entries++;
        counts.set(entry.id, widget.data.commentsCount);
      } else losses.push(`entry ${entry.id} (${entry.title}) is not read back`);
    });
  }

  const commented = new Map();
  for (const comment of answered.comments) {
    if (!commented.has(comment.entryId)) commented.set(comment.entryId, []);
    commented.get(comment.entryId).push(comment.id);
  }
  for (const [entryId, ids] of commented) {
    const comments = await retried(() =>
      reader.call('dailyReactions', { actionType: 'FETCH_COMMENTS', resourceId: entryId }),
    );
    const have = new Set(comments.map((c) => c.id));
    for (const id of ids) {
      if (have.has(id)) found.comments++;
      else losses.push(`comment ${id} on entry ${entryId} is not read back`);
    }
    if (counts.has(entryId) && counts.get(entryId) !== comments.length)
      losses.push(`entry ${entryId} counts ${counts.get(entryId)} comments but has ${comments.length}`);
  }

  const readerStorage = storageOf(reader);
  for (const file of answered.files) {
    try {
      const bytes = Buffer.from(await retried(() => getBytes(ref(readerStorage, file.name))));
      if (sha(bytes) === file.sha) found.files++;
      else losses.push(`file ${file.name}: ${bytes.length} bytes, not the ${file.size} uploaded`);
    } catch (error) {
      losses.push(`file ${file.name}: ${error.code ?? error.message}`);
    }
  }
  return { found, counts };
}
