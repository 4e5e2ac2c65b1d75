// Named shared states: one page-wide reactive value per name, created on first use.
// Every composable that asks for the same name gets the same ref, so state survives
// across component instances without a store library.
import { ref, type Ref } from 'vue';

const registry = new Map<string, Ref<unknown>>();

export function useSharedState<T>(name: string, init: () => T): Ref<T> {
  let state = registry.get(name);
  if (!state) {
    state = ref(init()) as Ref<unknown>;
    registry.set(name, state);
  }
  return state as Ref<T>;
}

// Tests start each case from a fresh page.
export function resetSharedStates(): void {
  registry.clear();
}
