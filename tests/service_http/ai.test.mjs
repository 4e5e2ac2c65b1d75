// The AI endpoints as the web client calls them: event stream, data streams, voice upload, images.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chunkTool, headOnly, startServer } from './server.mjs';
import { readCompletionStream, readDataStream } from './streams.mjs';

let server;
let signature;
before(async () => {
  server = await startServer();
  signature = server.settings.ai.signature;
});
after(async () => {
  const logs = server.output.join('');
  await server.stop();
  assert.ok(!logs.includes(signature), 'the signature never reaches the log');
});

const postJson = (path, body, headers = {}) =>
  fetch(server.ai + path, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(body) });

const streamBody = (query, extra = {}) => ({
  query, queryType: 'auto', tools: [], options: { retry: 0, signature }, context: [], ...extra,
});

const tasksTool = {
  type: 'function',
  function: {
    name: 'getUserActiveTasks',
    description: 'Lists the user\'s active tasks',
    parameters: { type: 'object', properties: { query: { type: 'string' } }, required: ['query'] },
  },
};

describe('completion event stream', () => {
  test('streams text chunks in pieces and ends with [DONE]', async () => {
    const response = await postJson('/halvorn-ai/complete', streamBody('What did we plan for the launch?'));
    assert.equal(response.status, 200);
    assert.match(response.headers.get('content-type'), /^text\/event-stream/);
    const result = await readCompletionStream(response);
    assert.equal(result.done, true);
    assert.equal(result.error, null);
    assert.ok(result.events > 3, 'the answer comes in several events');
    // An answer of its own: the question is never read back.
    assert.doesNotMatch(result.text, /What did we plan/);
    assert.match(result.text, /nothing to answer that from/);
  });

  test('one tool round trip: tool call chunks, then text over the tool results', async () => {
    const first = await readCompletionStream(
      await postJson('/halvorn-ai/complete', streamBody('Show getUserActiveTasks for me', { tools: [tasksTool] })));
    assert.equal(first.done, true);
    assert.equal(first.text, '');
    // Merge as the client does: an id opens a call, later fragments append to its arguments.
    const calls = [];
    for (const chunk of first.toolChunks) {
      for (const part of chunk.delta.tool_calls) {
        if (part.id) calls.push({ id: part.id, name: part.function?.name ?? '', args: '' });
        if (part.function?.arguments) calls.at(-1).args += part.function.arguments;
      }
    }
    assert.equal(calls.length, 1);
    assert.equal(calls[0].name, 'getUserActiveTasks');
    assert.deepEqual(JSON.parse(calls[0].args), { query: 'Show getUserActiveTasks for me' });

    const context = [
      { role: 'user', content: 'Show getUserActiveTasks for me' },
      { role: 'assistant', content: null, tool_calls: [{ id: calls[0].id, type: 'function', function: { name: calls[0].name, arguments: calls[0].args } }] },
      { role: 'tool', name: calls[0].name, tool_call_id: calls[0].id, content: JSON.stringify('Fix the login page') },
    ];
    const second = await readCompletionStream(
      await postJson('/halvorn-ai/complete', streamBody('Show getUserActiveTasks for me', { tools: [tasksTool], context })));
    assert.equal(second.done, true);
    assert.equal(second.toolChunks.length, 0, 'no second tool turn');
    assert.match(second.text, /Fix the login page/);
  });

  test('the fixed test form asks for any tool, offered or not, with its arguments, once per question', async () => {
    const ask = '[[tool createTask {"title": "Buy milk", "text": "Two litres"}]]';
    const context = [{ role: 'user', content: ask }];
    const first = await readCompletionStream(await postJson('/halvorn-ai/complete', streamBody('', { context })));
    assert.equal(first.done, true);
    const opening = first.toolChunks[0].delta.tool_calls[0];
    assert.equal(opening.function.name, 'createTask');
    const args = first.toolChunks.flatMap((chunk) => chunk.delta.tool_calls.map((part) => part.function?.arguments ?? '')).join('');
    assert.deepEqual(JSON.parse(args), { title: 'Buy milk', text: 'Two litres' });

    context.push(
      { role: 'assistant', content: null, tool_calls: [{ id: opening.id, type: 'function', function: { name: 'createTask', arguments: args } }] },
      { role: 'tool', name: 'createTask', tool_call_id: opening.id, content: JSON.stringify({ id: 't1', title: 'Buy milk' }) },
    );
    const second = await readCompletionStream(await postJson('/halvorn-ai/complete', streamBody('', { context })));
    assert.equal(second.toolChunks.length, 0, 'one tool turn per question');
    assert.match(second.text, /createTask/);
    assert.match(second.text, /Buy milk/);

    const malformed = await readCompletionStream(
      await postJson('/halvorn-ai/complete', streamBody('', { context: [{ role: 'user', content: '[[tool createTask {"title": ]]' }] })));
    assert.equal(malformed.error?.error?.code, 'invalid_request');
  });

  test('a request without query or context gets the error chunk the client detects', async () => {
    const result = await readCompletionStream(await postJson('/halvorn-ai/complete', streamBody('')));
    assert.ok(result.error?.error?.code);
    assert.equal(result.done, false);
  });

  test('refuses a missing or wrong signature', async () => {
    for (const options of [{ retry: 0 }, { retry: 0, signature: 'wrong-sign' }]) {
      const response = await postJson('/halvorn-ai/complete', { ...streamBody('hi'), options });
      assert.equal(response.status, 401);
      await response.arrayBuffer();
    }
  });
});

describe('data streams', () => {
  const meetingPrompt = "Don't make any thing that wasn't said! If it's meeting create: Summary, Overview, Conclusions, " +
    'Action Items. Create a document from the following transcriptions: Hello everyone\nWe will release on Monday.' +
    '\n\n            Combine with the following notes from the user: launch notes.\n        ';

  test('generate-text writes the meeting document, in pieces, and closes the body', async () => {
    const response = await postJson('/ostrelle/generate-text',
      { prompt: meetingPrompt, options: { options: { retry: 0, signature } } }, { Authorization: signature });
    assert.equal(response.status, 200);
    const result = await readDataStream(response);
    assert.equal(result.error, null);
    for (const heading of ['Summary', 'Overview', 'Conclusions', 'Action Items']) {
      assert.match(result.text, new RegExp(`## ${heading}\\n`));
    }
    assert.match(result.text, /- \[ \] We will release on Monday/);
    assert.ok(result.codes.filter((c) => c === '0').length > 5, 'several text parts');
    assert.equal(result.codes.at(-1), 'd', 'ends with a finish line');
  });

  test('chat and suggestion answer with text parts; a refused request answers non-2xx with its text', async () => {
    // The assistant answers from the note it is given, and an empty note gets a request for text.
    const note = {
      type: 'doc',
      content: [{ type: 'paragraph', attrs: { nodeId: 'p1' }, content: [{ type: 'text', text: 'We shipped the recorder.' }] }],
    };
    const chat = await readDataStream(await postJson('/ostrelle/chat', {
      id: 'chat-1', messages: [{ role: 'user', content: 'Summarise my week' }], options: { retry: 0, signature },
      entry: { content: JSON.stringify(note) },
    }));
    assert.equal(chat.error, null);
    assert.match(chat.text, /We shipped the recorder\./);
    assert.doesNotMatch(chat.text, /Summarise my week|You asked/);
    const unwritten = await readDataStream(await postJson('/ostrelle/chat', {
      id: 'chat-2', messages: [{ role: 'user', content: 'Summarise my week' }], options: { retry: 0, signature }, entry: {},
    }));
    assert.match(unwritten.text, /Your note is empty so far/);
    // A suggestion continues the line it is given.
    const suggestion = await readDataStream(await postJson('/ostrelle/suggestion',
      { prompt: 'Improve this paragraph', options: { retry: 0, signature, context: 'note' } }));
    assert.equal(suggestion.error, null);
    assert.match(suggestion.text, /^, \S/);
    const empty = await readDataStream(await postJson('/ostrelle/suggestion', { prompt: '', options: { retry: 0, signature } }));
    assert.ok(empty.error, 'an error part');
    const refused = await postJson('/ostrelle/chat', { id: 'c', messages: [], options: { retry: 0, signature: 'nope' } });
    assert.equal(refused.status, 401);
    assert.equal(await refused.text(), 'Invalid signature');
  });
});

describe('mistyped fields', () => {
  test('a field of the wrong type gets 400 naming it, on every JSON endpoint', async () => {
    const options = { retry: 0, signature };
    const cases = [
      ['/halvorn-ai/complete', { ...streamBody(''), query: 42 }, '`query` must be a text'],
      ['/halvorn-ai/complete', streamBody('', { context: [{ role: 'user', content: 'hi' }, { role: 7, content: 'x' }] }), '`context[1].role`'],
      ['/halvorn-ai/complete', streamBody('', { context: [{ role: 'user', content: [{ type: 'text', text: 5 }] }] }), '`context[0].content[0].text`'],
      ['/halvorn-ai/complete', streamBody('q', { context: 'all of it' }), '`context` must be a list'],
      ['/halvorn-ai/complete', streamBody('q', { tools: [{ type: 'function', function: 'getUserActiveTasks' }] }), '`tools[0].function` must be an object'],
      ['/halvorn-ai/complete', streamBody('q', { tools: [{ ...tasksTool, function: { ...tasksTool.function, name: null } }] }), '`tools[0].function.name`'],
      ['/halvorn-ai/complete', { ...streamBody('q'), options: { retry: 0, signature: 1234567890 } }, '`options.signature` must be a text'],
      ['/ostrelle/chat', { id: 'c', messages: 'Summarise my week', options }, '`messages` must be a list'],
      ['/ostrelle/suggestion', { prompt: { text: 'Improve' }, options }, '`prompt` must be a text'],
      ['/ostrelle/generate-text', { prompt: 'Make it', options: { options: { retry: 0, signature: 7 } } }, '`options.options.signature`'],
      ['/replicate/flux', { prompt: ['a', 'lighthouse'], output_quality: 80, signature }, '`prompt` must be a text'],
    ];
    for (const [path, body, message] of cases) {
      const response = await postJson(path, body);
      const text = await response.text();
      assert.equal(response.status, 400, `${path} ${JSON.stringify(body).slice(0, 80)}: ${text}`);
      assert.ok(text.includes(message), `${path}: ${text} names ${message}`);
    }
  });
});

describe('nesting', () => {
  // Raw JSON text: building such a value in JavaScript and stringifying it would recurse too.
  const arrays = (depth) => `${'['.repeat(depth)}${']'.repeat(depth)}`;
  const signed = JSON.stringify({ retry: 0, signature: 'SIGNATURE' });
  const bodies = {
    '/halvorn-ai/complete': (deep) => `{"query":"hi","options":${signed},"context":[{"role":"user","content":"hi","x":${deep}}]}`,
    '/ostrelle/chat': (deep) => `{"id":"c","messages":[{"role":"user","content":"hi"}],"options":${signed},"entry":${deep}}`,
    '/ostrelle/suggestion': (deep) => `{"prompt":"We ship","options":${signed},"x":${deep}}`,
    '/ostrelle/generate-text': (deep) => `{"prompt":"Make it","options":{"options":${signed}},"x":${deep}}`,
    '/replicate/flux': (deep) => `{"prompt":"A lighthouse","signature":"SIGNATURE","x":${deep}}`,
  };
  const post = (path, text) => fetch(server.ai + path, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: text.replaceAll('SIGNATURE', signature),
  });

  test('a body nested past the limit gets 400 on every JSON endpoint, and the server keeps answering', async () => {
    for (const [path, body] of Object.entries(bodies)) {
      const refused = await post(path, body(arrays(100_000)));
      const text = await refused.text();
      assert.equal(refused.status, 400, `${path}: ${text.slice(0, 200)}`);
      assert.ok(text.includes('nests deeper than 128 levels'), `${path}: ${text.slice(0, 200)}`);
      // Within the limit, the same shape is answered.
      const answered = await post(path, body(arrays(120)));
      assert.equal(answered.status, 200, `${path} within the limit: ${(await answered.text()).slice(0, 200)}`);
    }
  });

  test('a note given as JSON text is read with the same limit: past it, it is no document', async () => {
    const note = (depth) => `${'{"type":"paragraph","content":['.repeat(depth)}${']}'.repeat(depth)}`;
    const chat = await readDataStream(await postJson('/ostrelle/chat', {
      id: 'c', messages: [{ role: 'user', content: 'Summarise my week' }], options: { retry: 0, signature },
      entry: { content: note(60_000) },
    }));
    assert.equal(chat.error, null);
    assert.match(chat.text, /Your note is empty so far/);
    const tasks = await readCompletionStream(await postJson('/halvorn-ai/complete', streamBody('', {
      responseFormat: { type: 'json_object' },
      context: [{ role: 'system', content: 'Suggest tasks as "tasks".' }, { role: 'user', content: note(60_000) }],
    })));
    assert.equal(tasks.done, true);
    assert.ok(Array.isArray(JSON.parse(tasks.text).tasks));
  });
});

test('a body is judged on its headers: over 32 MB or without a length it is refused unread', async () => {
  const port = server.settings.ports.ai;
  const head = (headers) => headOnly(port, `POST /ostrelle/chat HTTP/1.1\r\nContent-Type: application/json\r\n${headers}`);
  assert.equal((await head(`Content-Length: ${300 * 1024 * 1024}`)).status, 413);
  assert.equal((await head('Transfer-Encoding: chunked')).status, 411);
});

describe('voice upload', () => {
  const upload = (bytes, headers = { Authorization: signature }) => {
    const form = new FormData();
    form.append('file', new Blob([bytes], { type: 'audio/ogg; codecs=opus' }), 'audio.ogg');
    form.append('model', 'whisper-1');
    form.append('language', 'de');
    form.append('response_format', 'text');
    return fetch(`${server.ai}/ostrelle/voice`, { method: 'POST', headers, body: form });
  };

  test('transcribes a chunk made by the program\'s own encoder', async () => {
    const file = join(server.dir, 'chunk.ogg');
    execFileSync(chunkTool, [file, '2']);
    const response = await upload(readFileSync(file));
    assert.equal(response.status, 200);
    const reply = await response.json();
    assert.equal(typeof reply.text, 'string');
    assert.match(reply.text, /2\.0 seconds/);
    assert.match(reply.text, /language de/);
  });

  test('refuses a recording longer than 300 seconds, judged before it is decoded', async () => {
    // 301 seconds of a quiet 8 kHz tone, as a WAV file for the program's encoder.
    const rate = 8000;
    const samples = Buffer.alloc(301 * rate * 2);
    for (let i = 0; i < samples.length / 2; i += 1) samples.writeInt16LE(Math.round(3000 * Math.sin(i / 5)), i * 2);
    const header = Buffer.alloc(44);
    header.write('RIFF', 0); header.writeUInt32LE(36 + samples.length, 4); header.write('WAVEfmt ', 8);
    header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(1, 22);
    header.writeUInt32LE(rate, 24); header.writeUInt32LE(rate * 2, 28); header.writeUInt16LE(2, 32); header.writeUInt16LE(16, 34);
    header.write('data', 36); header.writeUInt32LE(samples.length, 40);
    const wav = join(server.dir, 'long.wav');
    writeFileSync(wav, Buffer.concat([header, samples]));
    const file = join(server.dir, 'long.ogg');
    execFileSync(chunkTool, [file, wav]);
    const response = await upload(readFileSync(file));
    assert.equal(response.status, 400);
    assert.match((await response.json()).error, /longer than 300 seconds/);
  });

  test('refuses non-Ogg and truncated files with 400 and a clear message, and unsigned uploads', async () => {
    const file = join(server.dir, 'short.ogg');
    execFileSync(chunkTool, [file, '1']);
    const whole = readFileSync(file);
    for (const bytes of [Buffer.from('RIFF....WAVEfmt not ogg at all'), whole.subarray(0, whole.length - 100)]) {
      const response = await upload(bytes);
      assert.equal(response.status, 400);
      assert.match((await response.json()).error, /Not one complete Ogg Vorbis file/);
    }
    const unsigned = await upload(whole, {});
    assert.equal(unsigned.status, 401);
    await unsigned.arrayBuffer();
  });
});

test('pocketsphinx turns espeak-ng speech, encoded by the program\'s encoder, into some text', async () => {
  // Its words are unreliable on synthetic speech, so only the shape of the reply is checked.
  const speechServer = await startServer({ speechEngine: 'pocketsphinx' });
  try {
    const wav = join(speechServer.dir, 'speech.wav');
    const file = join(speechServer.dir, 'speech.ogg');
    execFileSync('espeak-ng', ['-w', wav, 'we will ship the release on friday']);
    execFileSync(chunkTool, [file, wav]);
    const form = new FormData();
    form.append('file', new Blob([readFileSync(file)], { type: 'audio/ogg; codecs=opus' }), 'audio.ogg');
    form.append('model', 'whisper-1');
    form.append('language', 'en');
    form.append('response_format', 'text');
    const response = await fetch(`${speechServer.ai}/ostrelle/voice`, {
      method: 'POST', headers: { Authorization: speechServer.settings.ai.signature }, body: form,
    });
    assert.equal(response.status, 200);
    const { text } = await response.json();
    assert.match(text, /^[a-z' ]+$/, `recognised words, got ${JSON.stringify(text)}`);
    assert.ok(!speechServer.output.join('').includes('description instead'), 'the model loaded');
  } finally {
    await speechServer.stop();
  }
});

describe('voice upload names', () => {
  const post = (target, bytes, fields) => {
    const form = new FormData();
    form.append('file', new Blob([bytes], { type: 'audio/ogg; codecs=opus' }), 'audio.ogg');
    form.append('language', 'en');
    for (const [name, value] of fields) form.append(name, value);
    return fetch(`${target.ai}/ostrelle/voice`, { method: 'POST', headers: { Authorization: target.settings.ai.signature }, body: form });
  };

  test('a stream or chunk name out of bounds gets 400 naming the field; names in bounds are taken', async () => {
    const file = join(server.dir, 'named.ogg');
    execFileSync(chunkTool, [file, '1']);
    const bytes = readFileSync(file);
    const refused = [
      [[['stream', '']], 'stream'],
      [[['stream', 'r'.repeat(201)]], 'stream'],
      [[['stream', 'a recording']], 'stream'],
      [[['stream', 'r\u00e9union:mic']], 'stream'],
      [[['stream', 'one:mic'], ['stream', 'two:mic']], 'stream'],
      [[['chunk', 'c'.repeat(65)]], 'chunk'],
      [[['chunk', '7/8']], 'chunk'],
      [[['chunk', '']], 'chunk'],
    ];
    for (const [fields, name] of refused) {
      const response = await post(server, bytes, fields);
      assert.equal(response.status, 400, JSON.stringify(fields));
      assert.match((await response.json()).error, new RegExp(`^\`${name}\` must be`), JSON.stringify(fields));
    }
    const taken = await post(server, bytes, [['stream', `${'r'.repeat(190)}:mic_1.2-x`], ['chunk', 'c'.repeat(64)]]);
    assert.equal(taken.status, 200);
    const reply = await taken.json();
    assert.match(reply.text, /1\.0 seconds/);
    assert.equal(reply.revises, undefined);
  });

  test('a chunk cut inside a word marks its tentative words, and the next of its stream replaces them', async () => {
    const speechServer = await startServer({ speechEngine: 'pocketsphinx' });
    try {
      const wav = join(speechServer.dir, 'speech.wav');
      execFileSync('espeak-ng', ['-w', wav, 'we will ship the release on friday and then we will rest for a week']);
      const whole = readFileSync(wav);
      const rate = whole.readUInt32LE(24);
      const samples = whole.subarray(44);
      const at = (frame) => samples.readInt16LE(frame * 2);
      // A cut between 1.2 and 1.9 s whose last 0.1 s is loud throughout: inside a word.
      const loud = (end) => {
        const step = Math.round(rate / 100);
        for (let start = end - 10 * step; start < end; start += step) {
          let sum = 0;
          for (let i = start; i < start + step; i += 1) sum += at(i) ** 2;
          if (Math.sqrt(sum / step) < 2000) return false;
        }
        return true;
      };
      let cut = Math.round(1.2 * rate);
      while (cut < 1.9 * rate && !loud(cut)) cut += 10;
      assert.ok(cut < 1.9 * rate, 'the speech has a loud stretch to cut in');
      const encoded = (name, from, to) => {
        const part = samples.subarray(from * 2, to * 2);
        const header = Buffer.from(whole.subarray(0, 44));
        header.writeUInt32LE(36 + part.length, 4);
        header.writeUInt32LE(part.length, 40);
        writeFileSync(join(speechServer.dir, `${name}.wav`), Buffer.concat([header, part]));
        execFileSync(chunkTool, [join(speechServer.dir, `${name}.ogg`), join(speechServer.dir, `${name}.wav`)]);
        return readFileSync(join(speechServer.dir, `${name}.ogg`));
      };
      const first = encoded('first', 0, cut);
      const next = encoded('next', cut, Math.min(samples.length / 2, cut + 2 * rate));
      const reply = async (bytes, fields) => {
        const response = await post(speechServer, bytes, fields);
        assert.equal(response.status, 200);
        return response.json();
      };
      // Unnamed, as before: no tentative words and no revision.
      const plain = await reply(first, []);
      assert.equal(plain.tentative, undefined);
      assert.equal((await reply(next, [])).revises, undefined);
      const marked = await reply(first, [['stream', 'rec1:mic'], ['chunk', '11']]);
      assert.ok(Number.isInteger(marked.tentative) && marked.tentative >= 0, JSON.stringify(marked));
      assert.ok(marked.tentative <= marked.text.split(' ').filter(Boolean).length, JSON.stringify(marked));
      // Another source of the same recording in between revises nothing of the microphone's.
      assert.equal((await reply(next, [['stream', 'rec1:system_audio'], ['chunk', '12']])).revises, undefined);
      const revising = await reply(next, [['stream', 'rec1:mic'], ['chunk', '13']]);
      assert.deepEqual(revising.revises, { chunk: '11', words: marked.tentative });
    } finally {
      await speechServer.stop();
    }
  });
});

test('a busy transcriber answers 503 with the seconds to come back after, in a header pages may read', async () => {
  const busy = await startServer({ speechEngine: 'pocketsphinx', speechDecoders: 1, replySeconds: 0.1 });
  const holder = new AbortController();
  try {
    const file = (name, seconds) => {
      execFileSync(chunkTool, [join(busy.dir, name), String(seconds)]);
      return readFileSync(join(busy.dir, name));
    };
    const long = file('long.ogg', 40);
    const short = file('short.ogg', 2);
    const post = (bytes, signal) => {
      const form = new FormData();
      form.append('file', new Blob([bytes], { type: 'audio/ogg; codecs=opus' }), 'audio.ogg');
      form.append('language', 'en');
      return fetch(`${busy.ai}/ostrelle/voice`, {
        method: 'POST', headers: { Authorization: busy.settings.ai.signature, Origin: 'http://localhost:3000' }, body: form, signal,
      });
    };
    // The long upload holds the only decoder; a short one sent while it decodes is refused. One that
    // came first is answered, and the long one is sent again when it has ended.
    let holding = null;
    let refused = null;
    for (let attempt = 0; attempt < 50 && !refused; attempt += 1) {
      if (!holding) {
        const sent = { done: false };
        post(long, holder.signal).then((reply) => reply.arrayBuffer()).catch(() => undefined).finally(() => { sent.done = true; });
        holding = sent;
      }
      const probe = await post(short);
      if (probe.status === 503) refused = probe;
      else await probe.arrayBuffer();
      if (holding.done) holding = null;
    }
    assert.ok(refused, 'a short upload was refused while the long one decoded');
    assert.match((await refused.json()).error, /busy/);
    const after = refused.headers.get('retry-after');
    assert.match(after ?? '', /^\d+$/, `Retry-After in whole seconds, got ${after}`);
    assert.ok(Number(after) >= 1 && Number(after) <= 60, `a pause of a second to a minute, got ${after}`);
    assert.match(refused.headers.get('access-control-expose-headers') ?? '', /Retry-After/);
  } finally {
    holder.abort();
    await busy.stop();
  }
});

test('image generation answers {data: [url]} with a picture served locally', async () => {
  const reply = await (await postJson('/replicate/flux', { prompt: 'A <b>lighthouse</b>', output_quality: 80, signature })).json();
  assert.equal(reply.data.length, 1);
  const picture = await fetch(reply.data[0].replace('localhost', '127.0.0.1'));
  assert.equal(picture.status, 200);
  assert.equal(picture.headers.get('content-type'), 'image/svg+xml');
  const svg = await picture.text();
  assert.match(svg, /^<svg /);
  assert.ok(svg.includes('A &lt;b&gt;lighthouse&lt;/b&gt;'), 'prompt text is escaped');
});

test('the picture\'s caption keeps whole characters only, so the picture stays well-formed', async () => {
  const cases = [
    ['a cut inside a two-byte character', `${'a'.repeat(59)}é lighthouse`, 'a'.repeat(59)],
    ['a cut inside a four-byte character', `${'a'.repeat(58)}🌊 waves`, 'a'.repeat(58)],
    ['whole characters up to the limit', `${'é'.repeat(30)} more`, 'é'.repeat(30)],
    ['a control character XML cannot carry', 'bell\u0007 it\'s', 'bell it&apos;s'],
  ];
  for (const [name, prompt, caption] of cases) {
    const reply = await (await postJson('/replicate/flux', { prompt, signature })).json();
    const picture = await fetch(reply.data[0].replace('localhost', '127.0.0.1'));
    const svg = new TextDecoder('utf-8', { fatal: true }).decode(await picture.arrayBuffer());
    assert.ok(svg.includes(`>${caption}</text>`), `${name}: ${svg.slice(-120)}`);
  }
});

test('CORS preflight allows Authorization and Content-Type for loopback and refuses other origins', async () => {
  const ask = (origin) => fetch(`${server.ai}/ostrelle/voice`, {
    method: 'OPTIONS',
    headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' },
  });
  const allowed = await ask('http://localhost:3000');
  assert.equal(allowed.headers.get('access-control-allow-origin'), 'http://localhost:3000');
  assert.match(allowed.headers.get('access-control-allow-headers'), /Authorization/);
  assert.match(allowed.headers.get('access-control-allow-headers'), /Content-Type/);
  const foreign = await ask('https://evil.example');
  assert.equal(foreign.headers.get('access-control-allow-origin'), null);
});

describe('page reader', () => {
  const reader = (target, headers = {}) => fetch(`${server.ai}/reader/${target}`, { headers: { 'X-Return-Format': 'markdown', ...headers } });

  test('answers its own search and pages as Markdown, with the CORS preflight a page sends', async () => {
    const preflight = await fetch(`${server.ai}/reader/${server.ai}/search?q=weather`, {
      method: 'OPTIONS',
      headers: { Origin: 'http://localhost:3000', 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'x-return-format' },
    });
    assert.equal(preflight.headers.get('access-control-allow-origin'), 'http://localhost:3000');
    assert.match(preflight.headers.get('access-control-allow-headers'), /X-Return-Format/);

    const results = await reader(`${server.ai}/search?q=${encodeURIComponent('weather in Paris')}`, { Origin: 'http://localhost:3000' });
    assert.equal(results.status, 200);
    assert.equal(results.headers.get('access-control-allow-origin'), 'http://localhost:3000');
    const markdown = await results.text();
    assert.match(markdown, /^# Results for weather in Paris\n/);
    const link = markdown.match(/\[Weather in Paris\]\(([^)]+)\)/)[1];
    const page = await reader(link.replace('localhost', '127.0.0.1'));
    assert.match(await page.text(), /^# Weather in Paris\n\nMild and cloudy/);
    const html = await fetch(link.replace('localhost', '127.0.0.1'));
    assert.match(html.headers.get('content-type'), /text\/html/);
    assert.match(await html.text(), /<h1>Weather in Paris<\/h1>/);
  });

  test('fetches nothing else: other hosts, other schemes and plain text are refused', async () => {
    const cases = [
      ['http://example.com/', 403],
      [`${server.ai.replace('http:', 'https:')}/pages/weather`, 403],
      ['file:///etc/passwd', 400],
      ['weather in Paris', 400],
      [`${server.ai}/pages/nothing`, 404],
    ];
    for (const [target, status] of cases) assert.equal((await reader(target)).status, status, target);
  });
});
