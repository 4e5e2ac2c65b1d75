// The client-side tool set: the tools the page runs itself, loaded with the first tool call (the
// tools' module imports the stream that calls them).

/** What a tool knows of the request that runs it. */
export interface ToolRunContext {
  chatId: string;
}

export type ClientTool = (args: Record<string, unknown>, run?: ToolRunContext) => unknown | Promise<unknown>;
export type ClientToolSetBuilder = () => Promise<Record<string, ClientTool>>;

const fromTools: ClientToolSetBuilder = async () => (await import('./tools/useAITools')).clientToolSet();
let builder: ClientToolSetBuilder = fromTools;

/** Tests run their own tools; null restores the page's. */
export function useClientToolSetForTests(next: ClientToolSetBuilder | null): void {
  builder = next ?? fromTools;
}

export function buildClientToolSet(): Promise<Record<string, ClientTool>> {
  return builder();
}
