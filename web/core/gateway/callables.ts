// The client's way to the callable functions. Their names, keys and actions are the table the local
// service builds from too (contract/callables.ts); the functions region is the connection's.
import { httpsCallable, type Functions } from 'firebase/functions';
import { CALLABLES, type ActionCallable, type ActionOf, type CallableName } from '../../../contract/callables';
import { readReply, type ReplyOf } from './replies';

export const APP_NAME = { OSTRELLE: 'ostrelle', HALVORN: 'halvorn' } as const;

export { CALLABLES, type ActionCallable, type ActionOf, type CallableName };

/** What the client needs of a functions client: call one callable by name with one JSON object. */
export interface CallableClient {
  call(name: CallableName, data: Record<string, unknown>): Promise<{ data: unknown }>;
}

export function callableClient(functions: Functions): CallableClient {
  return { call: (name, data) => httpsCallable(functions, name)(data) };
}

/** The request object of an action: its fixed key set to the action, then the payload. */
export function actionRequest<C extends ActionCallable>(
  callable: C,
  action: ActionOf<C>,
  payload: Record<string, unknown> = {},
): Record<string, unknown> {
  const key = CALLABLES[callable].key as string;
  return { [key]: action, ...payload };
}

/** Sends one action and reads its reply with the action's reader (see `REPLIES`). */
export async function sendAction<C extends ActionCallable, A extends ActionOf<C>>(
  client: CallableClient,
  callable: C,
  action: A,
  payload: Record<string, unknown> = {},
): Promise<ReplyOf<C, A>> {
  const reply = await client.call(callable, actionRequest(callable, action, payload));
  return readReply(callable, action, reply.data);
}

/** The code of a callable's refusal without the SDK's prefix ("already-exists"), or undefined. */
export function refusalCode(error: unknown): string | undefined {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code.replace(/^functions\//, '') : undefined;
}
