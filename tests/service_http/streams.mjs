// Readers for the two AI reply forms, following the web client's own parsing rules.
import { createParser } from 'eventsource-parser';

// Reads a chat-completion event stream the way the streaming client does: stops at "[DONE]", treats
// data holding {"error" with a code as a failure, ignores data shorter than 2 characters, and collects
// content and tool-call chunks.
export async function readCompletionStream(response) {
  const result = { text: '', toolChunks: [], error: null, done: false, events: 0 };
  const parser = createParser({
    onEvent(event) {
      if (result.done || result.error) return;
      result.events += 1;
      const data = event.data;
      if (data === '[DONE]') { result.done = true; return; }
      if (data.includes('{"error"')) {
        const parsed = JSON.parse(data);
        if (parsed?.error?.code) { result.error = parsed; return; }
      }
      if (data.length < 2) return;
      const choice = JSON.parse(data).choices[0];
      if (choice.delta?.tool_calls?.length) result.toolChunks.push(choice);
      else result.text += choice.delta?.content ?? '';
    },
  });
  const decoder = new TextDecoder();
  for await (const piece of response.body) parser.feed(decoder.decode(piece, { stream: true }));
  return result;
}

// Reads a line data stream: code, colon, JSON value; code 0 text parts, code 3 an error, the others
// accepted and left alone. Counts the network reads so tests can see the answer arrive in pieces.
export async function readDataStream(response) {
  const known = new Set(['0', '2', '3', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g']);
  const result = { text: '', error: null, codes: [], reads: 0 };
  const decoder = new TextDecoder();
  let buffered = '';
  for await (const piece of response.body) {
    result.reads += 1;
    buffered += decoder.decode(piece, { stream: true });
  }
  for (const line of buffered.split('\n')) {
    if (line === '') continue;
    const colon = line.indexOf(':');
    const code = line.slice(0, colon);
    if (!known.has(code)) throw new Error(`unknown part code in line: ${line}`);
    const value = JSON.parse(line.slice(colon + 1));
    result.codes.push(code);
    if (code === '0') result.text += value;
    if (code === '3') result.error = value;
  }
  return result;
}
