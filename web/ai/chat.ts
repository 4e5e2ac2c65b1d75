// The assistant chat's client: the conversation of one panel, sent whole to the chat endpoint with
// the note being written, the reply streamed into the last message.
import { ref } from 'vue';
import { aiSignature } from '../core/gateway/ai';
import { useSharedState } from '../core/store/shared';
import { requestDataStream } from '../core/gateway/text-stream';

export const CHAT_PATH = '/ostrelle/chat';

export interface ChatEntryMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
}

/** The unsent input and the applied proposals outlive the panel. */
export function useAssistantShared() {
  return {
    input: useSharedState('aiAssistantInput', () => ''),
    applied: useSharedState('aiAssistantApplied', () => new Set<string>()),
  };
}

export function useAssistantChat(entry: () => unknown) {
  const id = crypto.randomUUID();
  const messages = ref<ChatEntryMessage[]>([]);
  const isLoading = ref(false);

  /** Appends the user's message and streams the reply; rejects when the request fails. */
  async function append(content: string): Promise<void> {
    if (isLoading.value) throw new Error('A reply is still streaming');
    const user: ChatEntryMessage = { id: crypto.randomUUID(), role: 'user', content };
    messages.value = [...messages.value, user];
    const body = {
      id,
      messages: messages.value.map(({ role, content: text }) => ({ role, content: text })),
      options: { retry: 0, signature: aiSignature() },
      entry: entry(),
    };
    const reply: ChatEntryMessage = { id: crypto.randomUUID(), role: 'assistant', content: '' };
    isLoading.value = true;
    try {
      let added = false;
      await requestDataStream(CHAT_PATH, body, {
        onText: (text) => {
          reply.content += text;
          if (!added) {
            messages.value = [...messages.value, reply];
            added = true;
          } else {
            messages.value = messages.value.map((message) => (message.id === reply.id ? { ...reply } : message));
          }
        },
      });
    } catch (error) {
      messages.value = messages.value.filter((message) => message.id !== user.id && message.id !== reply.id);
      throw error;
    } finally {
      isLoading.value = false;
    }
  }

  return { id, messages, isLoading, append };
}
