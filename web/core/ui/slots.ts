// Places where one subsystem shows another's component without importing it: the core names each
// slot, the subsystem that owns the component offers it, and the app's start-up has them offered.
import type { modalController } from '@ionic/vue';
import { markRaw, type Component } from 'vue';

/**
 * `meetingPanel`: the recorder's side panel. `noteEditor`: the entries' note editor, also read-only.
 * `replyMarkdown`: model output in Markdown through the one sanitiser (its `text` property).
 * `entryEditor`: the entries' editor of one entry (`EntryCreateContent`), which the task modal shows.
 * `aiPanel`: the AI side panel of the entry editor (the assistant chat and the meeting tab).
 * `taskRow`: the task screens' row of one task (`TasksItem`). `taskLoader`: the component that loads
 * one task by reference and hands it to its default slot as `actualTaskValue` (`TasksSuspense`).
 * `taskCreateInline`: the inline task creator, which emits `save` with the new task.
 * `taskPicker`: the day's task picker (`TasksEntry`), which emits "update:todayTasks" with its selection.
 * `aiSearchBar`: the AI search bar (`AISearchBar`) that the profile page carries.
 * `entryTaskRow`: the row that loads and shows one task attached to an entry, by `taskId`
 * (`EntryTaskRow`); without it the entry card draws a plain row from the store.
 * `peoplePicker`: the user picker sheet (`UserAssignModal`). It takes `modelValue` ({ value: uids })
 * and `updateAssignee(uids)`, called with the whole new list on every change.
 * `microsoftContext`: the connected Microsoft account's To Do tasks below the day's task list, or
 * the prompt to connect one.
 */
export type SlotName =
  | 'meetingPanel'
  | 'noteEditor'
  | 'replyMarkdown'
  | 'entryEditor'
  | 'aiPanel'
  | 'taskRow'
  | 'taskLoader'
  | 'taskCreateInline'
  | 'taskPicker'
  | 'aiSearchBar'
  | 'entryTaskRow'
  | 'peoplePicker'
  | 'microsoftContext';

const filled = new Map<SlotName, Component>();

export function fillSlot(name: SlotName, component: Component): void {
  filled.set(name, markRaw(component));
}

/** The slot's component, or null while no subsystem has offered one. */
export function slotComponent(name: SlotName): Component | null {
  return filled.get(name) ?? null;
}

type ModalComponent = Parameters<typeof modalController.create>[0]['component'];

/** The slot's component as the content of a modal sheet. */
export function slotModal(name: SlotName): ModalComponent | null {
  return slotComponent(name) as ModalComponent | null;
}
