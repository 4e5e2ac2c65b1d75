// The client-side tool set: the tools the page runs itself. The tools' own module registers how the
// set is built; until it does, every tool is run by the service.

/** What a tool knows of the request that runs it. */
export interface ToolRunContext {
  chatId: string;
}

export type ClientTool = (args: Record<string, unknown>, run?: ToolRunContext) => unknown | Promise<unknown>;
export type ClientToolSetBuilder = () => Promise<Record<string, ClientTool>>;

let builder: ClientToolSetBuilder = async () => ({});

export function registerClientToolSet(next: ClientToolSetBuilder): void {
  builder = next;
}

export function buildClientToolSet(): Promise<Record<string, ClientTool>> {
  return builder();
}
