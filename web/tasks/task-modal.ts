// The task modal: the task screens and a notification open it over a task, animated only on a
// phone-width screen. Its content loads on demand (it imports the rows that open it).
import { modalController } from '@ionic/vue';
import { defineAsyncComponent, markRaw } from 'vue';
import type { EntryWidget } from '../core/model/records';
import { isPhoneWidth } from '../core/ui/device';

const taskModalComponent = markRaw(defineAsyncComponent(() => import('./components/TasksItemModalContent.vue')));

export async function openTaskModal(task: EntryWidget, extra: Record<string, unknown> = {}) {
  const modal = await modalController.create({
    component: taskModalComponent as Parameters<typeof modalController.create>[0]['component'],
    componentProps: { entry: task, trigger: task.id ?? 'task-modal-use-widget', controller: true, ...extra },
    cssClass: 'entry-modal-use-task',
    animated: typeof window !== 'undefined' && isPhoneWidth(),
  });
  await modal.present();
  return modal;
}
