// Places where one subsystem shows another's component without importing it: the core names each
// slot, the subsystem that owns the component offers it, and the app's start-up has them offered.
import { markRaw, type Component } from 'vue';

/**
 * `meetingPanel`: the recorder's side panel. `noteEditor`: the entries' note editor, also read-only.
 * `replyMarkdown`: model output in Markdown through the one sanitiser (its `text` property).
 * `entryEditor`: the entries' editor of one entry (`EntryCreateContent`), which the task modal shows.
 * `aiPanel`: the AI side panel of the entry editor (the assistant chat and the meeting tab).
 * `taskRow`: the task screens' row of one task (`TasksItem`). `taskLoader`: the component that loads
 * one task by reference and hands it to its default slot as `actualTaskValue` (`TasksSuspense`).
 * `taskCreateInline`: the inline task creator, which emits `save` with the new task.
 */
export type SlotName =
  | 'meetingPanel'
  | 'noteEditor'
  | 'replyMarkdown'
  | 'entryEditor'
  | 'aiPanel'
  | 'taskRow'
  | 'taskLoader'
  | 'taskCreateInline';

const filled = new Map<SlotName, Component>();

export function fillSlot(name: SlotName, component: Component): void {
  filled.set(name, markRaw(component));
}

/** The slot's component, or null while no subsystem has offered one. */
export function slotComponent(name: SlotName): Component | null {
  return filled.get(name) ?? null;
}
