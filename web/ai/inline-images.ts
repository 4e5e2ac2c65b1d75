// Images of a conversation travel inside the request as data URLs.
import { fetchImage } from '../core/gateway/ai';
import type { ChatMessage, ContentPart } from '../core/model/ai-types';

function base64(bytes: ArrayBuffer): string {
  const view = new Uint8Array(bytes);
  let binary = '';
  const step = 0x8000;
  for (let at = 0; at < view.length; at += step) {
    binary += String.fromCharCode(...view.subarray(at, at + step));
  }
  return btoa(binary);
}

async function inlinedPart(part: ContentPart): Promise<ContentPart> {
  if (part.type !== 'image_url') return part;
  const { contentType, bytes } = await fetchImage(part.image_url.url);
  return { ...part, image_url: { ...part.image_url, url: `data:${contentType};base64,${base64(bytes)}` } };
}

/** A copy of the conversation for the request body; the caller's messages stay as they are. */
export function inlineImages(context: readonly ChatMessage[]): Promise<ChatMessage[]> {
  return Promise.all(
    context.map(async (message) =>
      Array.isArray(message.content)
        ? { ...message, content: await Promise.all(message.content.map(inlinedPart)) }
        : message,
    ),
  );
}
