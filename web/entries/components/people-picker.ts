// The notes filters choose people with the task screens' user picker, which the entry screens do
// not import: the task screens register it here. It takes `modelValue` ({ value: uids }) and
// `updateAssignee(uids)`, called with the whole new list on every change.
import { modalController } from '@ionic/vue';
import { markRaw, type Component } from 'vue';

type ModalComponent = Parameters<typeof modalController.create>[0]['component'];

let picker: Component | null = null;

export function setPeoplePicker(component: Component | null): void {
  picker = component ? markRaw(component) : null;
}

export function peoplePicker(): ModalComponent | null {
  return picker as ModalComponent | null;
}
