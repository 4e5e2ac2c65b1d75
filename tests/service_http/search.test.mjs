// The search endpoint through the real typesense client: document API with the admin key, filtered,
// sorted and paged searches, scoped keys that cannot leave their organization, and conversation answers.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import Typesense from 'typesense';

import { headOnly, startServer } from './server.mjs';

let server;
let admin;
const clientWith = (apiKey) => new Typesense.Client({
  nodes: [{ host: '127.0.0.1', port: server.settings.ports.search, protocol: 'http' }],
  apiKey, numRetries: 0, connectionTimeoutSeconds: 10, logLevel: 'error',
});
const scoped = (parameters) => admin.keys().generateScopedSearchKey(server.settings.search.parentKey, parameters);
const nowSeconds = () => Math.floor(Date.now() / 1000);

// Eight tasks in org1 (alice's and bob's, one private) and two in org2.
const task = (id, extra) => ({
  id, title: `Task ${id}`, contentAsString: `Details of ${id}`, organizationId: 'org1', ownerId: 'alice',
  permissions: 'organization', archived: false, type: 'task',
  createdAt: { _seconds: 1_700_000_000 + Number(id.slice(1)) }, updatedAt: { _seconds: 1_700_100_000 + Number(id.slice(1)) },
  properties: { WORK: { status: { value: { id: 'TODO' } }, assignee: { value: ['alice'] } } },
  taskTags: [{ name: 'general' }], ...extra,
});
const documents = [
  task('t1'), task('t2'), task('t3', { properties: { WORK: { status: { value: { id: 'COMPLETED' } }, assignee: { value: ['alice'] } } } }),
  task('t4', { title: 'Release checklist', taskTags: [{ name: 'release' }] }),
  task('t5', { ownerId: 'bob', properties: { WORK: { status: { value: { id: 'TODO' } }, assignee: { value: ['bob'] } } } }),
  task('t6', { archived: true }),
  task('t7', { ownerId: 'bob', permissions: 'private', title: 'Bob private release notes' }),
  task('t8', { title: 'Release party' }),
  task('t9', { organizationId: 'org2', title: 'Release of org2' }),
  task('t10', { organizationId: 'org2', title: 'Other org task' }),
];
const orgFilter = (org, uid) => `organizationId:=${org} && (permissions:=organization || ownerId:=${uid})`;

before(async () => {
  server = await startServer();
  admin = clientWith(server.settings.search.adminKey);
  for (const document of documents) await admin.collections('widget').documents().upsert(document);
});
after(async () => { await server.stop(); });

// The tasks page's request for one section.
const sectionSearch = (statusIds, assignees, page, perPage, q = '') => ({
  type: 'search',
  q: q || '*',
  query_by: 'title,taskTags.name',
  filter_by: [`properties.WORK.status.value.id:=[${statusIds.join(', ')}]`,
    assignees.length ? `properties.WORK.assignee.value:=[${assignees.join(', ')}]` : '', 'archived:=false']
    .filter(Boolean).join('&&'),
  per_page: perPage, exclude_fields: '', page, sort_by: 'updatedAt._seconds:desc',
});

describe('document search', () => {
  test('filters on nested fields, sorts and pages like the tasks page asks', async () => {
    const client = clientWith(scoped({ filter_by: orgFilter('org1', 'alice'), expires_at: nowSeconds() + 3600 }));
    const first = await client.collections('widget').documents().search(sectionSearch(['TODO'], ['alice'], 1, 2));
    assert.equal(first.found, 4, 't1 t2 t4 t8: TODO, alice, not archived');
    assert.equal(first.page, 1);
    assert.deepEqual(first.hits.map((h) => h.document.id), ['t8', 't4']);
    const second = await client.collections('widget').documents().search(sectionSearch(['TODO'], ['alice'], 2, 2));
    assert.deepEqual(second.hits.map((h) => h.document.id), ['t2', 't1']);
    const third = await client.collections('widget').documents().search(sectionSearch(['TODO'], ['alice'], 3, 2));
    assert.equal(third.hits.length, 0);
    const everyone = await client.collections('widget').documents().search(sectionSearch(['TODO', 'COMPLETED'], [], 1, 20));
    assert.deepEqual(everyone.hits.map((h) => h.document.id).sort(), ['t1', 't2', 't3', 't4', 't5', 't8']);
  });

  test('matches words and tags in the queried fields and drops excluded fields', async () => {
    const client = clientWith(scoped({ filter_by: orgFilter('org1', 'alice') }));
    const result = await client.collections('widget').documents().search({
      q: 'release', query_by: 'title,taskTags.name', exclude_fields: 'contentAsString, properties', limit: 10,
    });
    assert.deepEqual(result.hits.map((h) => h.document.id).sort(), ['t4', 't8']);
    assert.equal(result.hits[0].document.contentAsString, undefined);
    assert.equal(result.hits[0].document.properties, undefined);
    assert.ok(result.hits[0].document.title);
  });

  test('the lookup by id of the note page finds exactly that document', async () => {
    const client = clientWith(scoped({ filter_by: orgFilter('org1', 'alice') }));
    const result = await client.collections('widget').documents().search({ q: '*', query_by: 'title', filter_by: 'id:=t2', per_page: 1 });
    assert.equal(result.hits.length, 1);
    assert.equal(result.hits[0].document.id, 't2');
  });
});

describe('scoped keys', () => {
  test('cannot see another organization or another user\'s private entry, whatever the query asks', async () => {
    const client = clientWith(scoped({ filter_by: orgFilter('org1', 'alice'), expires_at: nowSeconds() + 3600 }));
    for (const filter_by of ['organizationId:=org2', 'organizationId:=[org1, org2]', 'id:=t9 || id:=t7', 'ownerId:=bob']) {
      const result = await client.collections('widget').documents().search({ q: '*', query_by: 'title', filter_by, per_page: 50 });
      const ids = result.hits.map((h) => h.document.id);
      assert.ok(!ids.includes('t9') && !ids.includes('t10'), `${filter_by} reached org2: ${ids}`);
      assert.ok(!ids.includes('t7'), `${filter_by} reached bob's private entry`);
    }
    const bob = clientWith(scoped({ filter_by: orgFilter('org1', 'bob') }));
    const own = await bob.collections('widget').documents().search({ q: 'private', query_by: 'title' });
    assert.deepEqual(own.hits.map((h) => h.document.id), ['t7'], 'the owner sees the private entry');
  });

  test('an expired or forged key is refused, and a search key cannot write', async () => {
    const expired = clientWith(scoped({ filter_by: orgFilter('org1', 'alice'), expires_at: nowSeconds() - 1 }));
    await assert.rejects(expired.collections('widget').documents().search({ q: '*', query_by: 'title' }), { httpStatus: 401 });
    const forged = clientWith(Buffer.from(`${'A'.repeat(44)}sear{"filter_by":"organizationId:=org2"}`).toString('base64'));
    await assert.rejects(forged.collections('widget').documents().search({ q: '*', query_by: 'title' }), { httpStatus: 401 });
    const reader = clientWith(scoped({ filter_by: orgFilter('org1', 'alice') }));
    await assert.rejects(reader.collections('widget').documents().upsert(task('t99')), { httpStatus: 401 });
  });
});

describe('document API', () => {
  test('upsert, retrieve, update and delete keep the index in step', async () => {
    const collection = admin.collections('widget');
    const docs = (id) => collection.documents(id);
    await collection.documents().upsert(task('t20', { title: 'Temporary item' }));
    assert.equal((await docs('t20').retrieve()).title, 'Temporary item');
    await docs('t20').update({ title: 'Renamed item' });
    const reader = clientWith(scoped({ filter_by: orgFilter('org1', 'alice') }));
    const renamed = await reader.collections('widget').documents().search({ q: 'renamed', query_by: 'title' });
    assert.deepEqual(renamed.hits.map((h) => h.document.id), ['t20']);
    await docs('t20').delete();
    await assert.rejects(docs('t20').retrieve(), { httpStatus: 404 });
    const gone = await reader.collections('widget').documents().search({ q: 'renamed', query_by: 'title' });
    assert.equal(gone.found, 0);
  });
});

describe('import and word queries as the typesense client sends them', () => {
  const note = (id, title, extra = {}) => ({ id, title, organizationId: 'org3', ownerId: 'dora', permissions: 'organization', ...extra });
  const dora = () => clientWith(scoped({ filter_by: orgFilter('org3', 'dora') }));
  const titles = async (q, query_by = 'title') =>
    (await dora().collections('widget').documents().search({ q, query_by, per_page: 50 })).hits.map((h) => h.document.title).sort();

  test('import answers one result per document and honours its action', async () => {
    const documents = admin.collections('widget').documents();
    const created = await documents.import([note('i1', 'Budget'), note('i2', 'Budget review')]);
    assert.deepEqual(created, [{ success: true }, { success: true }]);
    // Each action against one existing and one missing id: the refused line fails alone.
    const cases = [
      ['create', { i1: 409, i3: 0 }, { i1: 'Budget', i3: 'Made i3' }],
      ['update', { i1: 0, i4: 404 }, { i1: 'Made i1', i4: undefined }],
      ['emplace', { i2: 0, i5: 0 }, { i2: 'Made i2', i5: 'Made i5' }],
      ['upsert', { i2: 0, i6: 0 }, { i2: 'Made i2', i6: 'Made i6' }],
    ];
    for (const [action, statuses, stored] of cases) {
      const lines = Object.keys(statuses).map((id) => ({ id, title: `Made ${id}` }));
      const results = await documents.import(lines, { action }).catch((error) => {
        assert.equal(error.name, 'ImportError', `${action}: ${error.message}`);
        return error.importResults;
      });
      assert.deepEqual(results.map((r) => (r.success ? 0 : r.code)), Object.values(statuses), action);
      for (const [id, title] of Object.entries(stored)) {
        const kept = await admin.collections('widget').documents(id).retrieve().catch(() => undefined);
        assert.equal(kept?.title, title, `${action} ${id}`);
      }
    }
    // update and emplace merge into the stored document; upsert replaces it.
    assert.equal((await admin.collections('widget').documents('i1').retrieve()).ownerId, 'dora');
    assert.equal((await admin.collections('widget').documents('i2').retrieve()).ownerId, undefined);
    await assert.rejects(documents.import([note('i7', 'x')], { action: 'replace' }), { httpStatus: 400 });
    for (const id of ['i1', 'i2', 'i3', 'i5', 'i6']) await admin.collections('widget').documents(id).delete();
  });

  test('a -word excludes the documents that have it and a "quoted phrase" is matched as a phrase', async () => {
    await admin.collections('widget').documents().import(
      [note('w1', 'Budget'), note('w2', 'Budget review'), note('w3', 'Quarterly budget plan'), note('w4', 'Budget for the quarterly plan')],
      { action: 'upsert' });
    const cases = [
      ['budget', ['Budget', 'Budget for the quarterly plan', 'Budget review', 'Quarterly budget plan']],
      ['budget -review', ['Budget', 'Budget for the quarterly plan', 'Quarterly budget plan']],
      ['budget -review -plan', ['Budget']],
      ['"quarterly budget"', ['Quarterly budget plan']],
      ['budget -"quarterly budget"', ['Budget', 'Budget for the quarterly plan', 'Budget review']],
    ];
    for (const [q, expected] of cases) assert.deepEqual(await titles(q), expected, q);
    for (const id of ['w1', 'w2', 'w3', 'w4']) await admin.collections('widget').documents(id).delete();
  });

  test('what the subset does not serve is refused, never answered empty', async () => {
    const search = (extra) => dora().collections('widget').documents().search({ q: '*', query_by: 'title', ...extra });
    const cases = [
      [{ facet_by: 'ownerId' }, 400, /facet_by.*not supported/],
      [{ per_page: 251 }, 422, /250/],
    ];
    for (const [extra, httpStatus, message] of cases) {
      await assert.rejects(search(extra), (error) => {
        assert.equal(error.httpStatus, httpStatus, JSON.stringify(extra).slice(0, 80));
        assert.match(error.message, message);
        return true;
      });
    }
    assert.equal((await search({ per_page: 250 })).request_params.per_page, 250);
    // A field no document has had is unknown, as to the engine's schema; a declared one is not.
    await assert.rejects(search({ filter_by: 'organisationId:=org3' }), (error) => {
      assert.equal(error.httpStatus, 404);
      assert.match(error.message, /Could not find a filter field named `organisationId` in the schema/);
      return true;
    });
    assert.equal((await search({ filter_by: 'attributes.label:=none' })).found, 0);
    await admin.collections().create({ name: 'declared', fields: [{ name: 'kind', type: 'string' }] });
    const declared = clientWith(server.settings.search.adminKey).collections('declared').documents();
    assert.equal((await declared.search({ q: '*', query_by: 'title', filter_by: 'kind:=a' })).found, 0);
    await assert.rejects(declared.search({ q: '*', query_by: 'title', filter_by: 'sort:=a' }), { httpStatus: 404 });
    await admin.collections('declared').delete();
    // A parameter past its bound, or of a type no parameter has, in a multi-search body.
    const { results } = await dora().multiSearch.perform({
      searches: [
        { collection: 'widget', q: 'x'.repeat(20_000), query_by: 'title' },
        { collection: 'widget', q: { nested: 'object' }, query_by: 'title' },
        { collection: 'widget', q: '*', query_by: 'title', facet_by: 'ownerId' },
      ],
    });
    assert.deepEqual(results.map((r) => [r.code, r.error]), [
      [400, 'Parameter `q` is too long: at most 16384 bytes.'],
      [400, 'Parameter `q` must be a string, number or boolean.'],
      [400, 'Parameter `facet_by` is not supported by this server.'],
    ]);
  });
});

test('conversational multi_search answers from the generator over the key\'s own hits', async () => {
  const key = scoped({ filter_by: orgFilter('org1', 'alice') });
  const params = new URLSearchParams({ q: 'release', conversation: 'true', conversation_model_id: '0b5e6c3e-2d4f-4f3a-9a44-5b1a2c3d4e5f' });
  const response = await fetch(`${server.search}/multi_search?${params}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-TYPESENSE-API-KEY': key },
    body: JSON.stringify({ searches: [{ collection: 'widget', query_by: 'contentEmbedding', exclude_fields: 'contentEmbedding,titleEmbedding', prefix: false, limit: 50, sort_by: 'createdAt._seconds:desc' }] }),
  });
  assert.equal(response.status, 200);
  const reply = await response.json();
  const ids = reply.results[0].hits.map((h) => h.document.id);
  assert.deepEqual(ids, ['t8', 't4']);
  assert.match(reply.conversation.answer, /Release party/);
  assert.ok(!reply.conversation.answer.includes('org2'));
  assert.ok(reply.conversation.conversation_id);
});

test('a follow-up carries the conversation id and continues only its own key scope\'s conversation', async () => {
  const ask = (key, q, conversationId) => fetch(`${server.search}/multi_search?${new URLSearchParams({
    q, conversation: 'true', conversation_model_id: '0b5e6c3e-2d4f-4f3a-9a44-5b1a2c3d4e5f',
    ...(conversationId ? { conversation_id: conversationId } : {}),
  })}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-TYPESENSE-API-KEY': key },
    body: JSON.stringify({ searches: [{ collection: 'widget', query_by: 'contentEmbedding', prefix: false, limit: 50 }] }),
  });
  const alice = scoped({ filter_by: orgFilter('org1', 'alice') });
  const first = await (await ask(alice, 'release')).json();
  const id = first.conversation.conversation_id;
  const followUp = await ask(alice, 'party', id);
  assert.equal(followUp.status, 200);
  const reply = await followUp.json();
  assert.equal(reply.conversation.conversation_id, id);
  assert.deepEqual(reply.conversation.conversation_history.conversation.map((turn) => turn.user ?? 'answer'),
    ['release', 'answer', 'party', 'answer']);
  assert.match(reply.conversation.answer, /Release party/);
  const stranger = scoped({ filter_by: orgFilter('org2', 'carol') });
  const foreign = await ask(stranger, 'release', id);
  assert.equal(foreign.status, 404, 'another organization\'s key cannot read or extend the conversation');
  assert.ok(!(await foreign.text()).includes('release'));
});

describe('limits', () => {
  const multiSearch = (key, filter_by) => fetch(`${server.search}/multi_search`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-TYPESENSE-API-KEY': key },
    body: JSON.stringify({ searches: [{ collection: 'widget', q: '*', query_by: 'title', filter_by }] }),
  });
  const nested = (depth) => `${'('.repeat(depth)}id:=t1${')'.repeat(depth)}`;

  test('a deeply nested or overlong filter gets 400 and the server keeps answering', async () => {
    const key = scoped({ filter_by: orgFilter('org1', 'alice') });
    for (const filter of [nested(15_000), `id:=[${'t1,'.repeat(6000)}t2]`]) {
      const response = await multiSearch(key, filter);
      assert.equal(response.status, 200);
      const [result] = (await response.json()).results;
      assert.equal(result.code, 400, `${filter.slice(0, 20)}...: ${JSON.stringify(result).slice(0, 200)}`);
    }
    const client = clientWith(key);
    await assert.rejects(client.collections('widget').documents().search({ q: '*', query_by: 'title', filter_by: nested(100) }),
      { httpStatus: 400 });
    const allowed = await client.collections('widget').documents().search({ q: '*', query_by: 'title', filter_by: nested(30) });
    assert.deepEqual(allowed.hits.map((h) => h.document.id), ['t1']);
  });

  test('a body nested past the limit gets 400 on every endpoint that reads one, and the server keeps answering', async () => {
    // Raw JSON text: building such a value in JavaScript and stringifying it would recurse too.
    const arrays = (depth) => `${'['.repeat(depth)}${']'.repeat(depth)}`;
    const member = scoped({ filter_by: orgFilter('org1', 'alice') });
    const { adminKey } = server.settings.search;
    const cases = [
      ['POST', '/multi_search', member, (deep) => `{"searches":[{"collection":"widget","q":"*","x":${deep}}]}`],
      ['POST', '/collections/widget/documents?action=upsert', adminKey, (deep) => `{"id":"deep","x":${deep}}`],
      ['PATCH', '/collections/widget/documents/t1', adminKey, (deep) => `{"x":${deep}}`],
      ['POST', '/collections', adminKey, (deep) => `{"name":"deep","fields":${deep}}`],
    ];
    for (const [method, path, key, body] of cases) {
      const send = (depth) => fetch(`${server.search}${path}`, {
        method, headers: { 'Content-Type': 'application/json', 'X-TYPESENSE-API-KEY': key }, body: body(arrays(depth)),
      });
      const refused = await send(100_000);
      const text = await refused.text();
      assert.equal(refused.status, 400, `${method} ${path}: ${text.slice(0, 200)}`);
      assert.match(text, /nests deeper than 128 levels/, `${method} ${path}`);
      const answered = await send(120);
      assert.ok(answered.status < 300, `${method} ${path} within the limit: ${(await answered.text()).slice(0, 200)}`);
    }
    // An import line past the limit fails alone; the lines beside it are stored.
    const lines = [`{"id":"deep-line","x":${arrays(100_000)}}`, JSON.stringify(task('t11'))].join('\n');
    const imported = await fetch(`${server.search}/collections/widget/documents/import`, {
      method: 'POST', headers: { 'X-TYPESENSE-API-KEY': adminKey }, body: lines,
    });
    assert.equal(imported.status, 200);
    const [deepLine, stored] = (await imported.text()).trim().split('\n').map((line) => JSON.parse(line));
    assert.equal(deepLine.success, false);
    assert.match(deepLine.error, /nests deeper than 128 levels/);
    assert.equal(stored.success, true);
    await admin.collections('widget').documents('t11').delete();
    await admin.collections('widget').documents('deep').delete();
    await admin.collections('widget').documents('t1').update({ x: null });
    await admin.collections('deep').delete();
  });

  test('a body is judged on its headers: without a key, over the limit or without a length it is refused unread', async () => {
    const port = server.settings.ports.search;
    const key = scoped({ filter_by: orgFilter('org1', 'alice') });
    const post = (headers) => headOnly(port, `POST /multi_search HTTP/1.1\r\nContent-Type: application/json\r\n${headers}`);
    const cases = [
      ['300 MB without a key', `Content-Length: ${300 * 1024 * 1024}`, 401],
      ['2 MB with a search key', `Content-Length: ${2 * 1024 * 1024}\r\nX-TYPESENSE-API-KEY: ${key}`, 413],
      ['chunked', `Transfer-Encoding: chunked\r\nX-TYPESENSE-API-KEY: ${key}`, 411],
    ];
    for (const [name, headers, status] of cases) assert.equal((await post(headers)).status, status, name);
    // A small body without a key is still read and answered as before.
    const small = await fetch(`${server.search}/multi_search`, { method: 'POST', body: '{"searches": []}' });
    assert.equal(small.status, 401);
    assert.match((await small.json()).message, /x-typesense-api-key/);
  });
});
