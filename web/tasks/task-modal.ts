// The task modal: the task screens register its component here (it imports the rows that open it),
// and they and a notification open it over a task, animated only on a phone-width screen.
import { modalController } from '@ionic/vue';
import { markRaw, type Component } from 'vue';
import type { EntryWidget } from '../model/records';
import { isPhoneWidth } from './device';

let taskModalComponent: Component | null = null;

/** The tasks screens register their task modal here; `openTaskModal` needs it. */
export function setTaskModalComponent(component: Component | null): void {
  taskModalComponent = component ? markRaw(component) : null;
}

export async function openTaskModal(task: EntryWidget, extra: Record<string, unknown> = {}) {
  if (!taskModalComponent) throw new Error('The task modal is not available');
  const modal = await modalController.create({
    component: taskModalComponent as Parameters<typeof modalController.create>[0]['component'],
    componentProps: { entry: task, trigger: task.id ?? 'task-modal-use-widget', controller: true, ...extra },
    cssClass: 'entry-modal-use-task',
    animated: typeof window !== 'undefined' && isPhoneWidth(),
  });
  await modal.present();
  return modal;
}
