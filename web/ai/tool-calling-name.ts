// The name of the tool that runs at the moment, shown while the model waits for it.
import type { Ref } from 'vue';
import { useSharedState } from '../core/store/shared';

export const DOING_THE_THING = 'Doing the thing';
export const GENERATING_IMAGE = 'Generating Image';
export const GENERATING_IMAGE_IN_PROGRESS = 'Generating Image is in Progress';
const IMAGE_NOTICE_DELAY_MS = 5000;

let imageTimer: ReturnType<typeof setTimeout> | null = null;

function activeToolCallingName(): Ref<string | null> {
  return useSharedState<string | null>('activeToolCallingName', () => null);
}

export function useToolCallingName(): { toolCallingName: Ref<string | null> } {
  return { toolCallingName: activeToolCallingName() };
}

export function setToolCallingName(name: string | null): void {
  const state = activeToolCallingName();
  state.value = name;
  if (name !== GENERATING_IMAGE) return;
  if (imageTimer) clearTimeout(imageTimer);
  imageTimer = setTimeout(() => {
    imageTimer = null;
    if (state.value === GENERATING_IMAGE) state.value = GENERATING_IMAGE_IN_PROGRESS;
  }, IMAGE_NOTICE_DELAY_MS);
}
