// Tools that wait for the user: the shared record each one waits on, and the picker shown meanwhile.
import { defineAsyncComponent, markRaw, watch, type Component, type Ref } from 'vue';
import { useSharedState } from '../../core/store/shared';
import { AiToolName } from './names';

export const INTERACTIVE_TOOLS = [AiToolName.SELECT_ACTIVE_TASKS] as const;
export type InteractiveToolName = (typeof INTERACTIVE_TOOLS)[number];

export interface InteractiveToolRecord {
  promise: Promise<unknown> | null;
  awaiting: boolean;
  response: unknown;
}

export type InteractiveToolContext = Record<InteractiveToolName, InteractiveToolRecord>;

/** The catalogue key of the heading shown while a tool waits: a person reads it, never the tool's id. */
export const interactiveToolTitles: Record<InteractiveToolName, string> = {
  [AiToolName.SELECT_ACTIVE_TASKS]: 'ai.interactiveElements.tasksSelect.title',
};

const idle = (): InteractiveToolRecord => ({ promise: null, awaiting: false, response: null });

export const interactiveToolComponents: Record<InteractiveToolName, Component> = {
  [AiToolName.SELECT_ACTIVE_TASKS]: markRaw(
    defineAsyncComponent(() => import('../components/TasksSelectInteractive.vue')),
  ),
};

function context(): Ref<InteractiveToolContext> {
  return useSharedState<InteractiveToolContext>('interactiveToolContext', () => ({
    [AiToolName.SELECT_ACTIVE_TASKS]: idle(),
  }));
}

export function useInteractiveTools() {
  const interactiveToolContext = context();
  const record = (name: InteractiveToolName) => interactiveToolContext.value[name];

  function interactiveToolInitializer(name: InteractiveToolName): void {
    record(name).awaiting = true;
  }

  function interactiveToolPromiseSetter(name: InteractiveToolName, promise: Promise<unknown>): void {
    record(name).promise = promise;
  }

  async function interactiveToolResolver(name: InteractiveToolName, response: unknown): Promise<void> {
    const entry = record(name);
    entry.response = response;
    entry.awaiting = false;
    if (entry.promise) await entry.promise;
  }

  function interactiveToolFinisher(name: InteractiveToolName): unknown {
    const entry = record(name);
    const response = entry.response;
    entry.response = null;
    return response;
  }

  async function interactiveToolRefresher(): Promise<void> {
    const pending = INTERACTIVE_TOOLS.map((name) => {
      const entry = record(name);
      entry.response = null;
      entry.awaiting = false;
      return entry.promise;
    });
    await Promise.all(pending);
  }

  /** Waits until the tool no longer awaits the user, then takes the answer. */
  function awaitAnswer(name: InteractiveToolName): Promise<unknown> {
    return new Promise((resolve) => {
      const stop = watch(
        () => record(name).awaiting,
        (awaiting) => {
          if (awaiting) return;
          // The watcher may fire while `watch` itself is still being set up.
          queueMicrotask(() => stop());
          resolve(interactiveToolFinisher(name));
        },
        { immediate: true, flush: 'sync' },
      );
    });
  }

  return {
    interactiveToolContext,
    interactiveToolComponents,
    interactiveToolInitializer,
    interactiveToolPromiseSetter,
    interactiveToolResolver,
    interactiveToolFinisher,
    interactiveToolRefresher,
    awaitAnswer,
  };
}

/** The interactive tool that waits for the user at the moment, if any. */
export function awaitingInteractiveTool(ctx: InteractiveToolContext): InteractiveToolName | null {
  return INTERACTIVE_TOOLS.find((name) => ctx[name].awaiting) ?? null;
}
