// Places where one subsystem shows another's component without importing it: the core names each
// slot, the subsystem that owns the component offers it, and the app's start-up has them offered.
import { markRaw, type Component } from 'vue';

/**
 * `meetingPanel`: the recorder's side panel. `noteEditor`: the entries' note editor, also read-only.
 * `replyMarkdown`: model output in Markdown through the one sanitiser (its `text` property).
 */
export type SlotName = 'meetingPanel' | 'noteEditor' | 'replyMarkdown';

const filled = new Map<SlotName, Component>();

export function fillSlot(name: SlotName, component: Component): void {
  filled.set(name, markRaw(component));
}

/** The slot's component, or null while no subsystem has offered one. */
export function slotComponent(name: SlotName): Component | null {
  return filled.get(name) ?? null;
}
