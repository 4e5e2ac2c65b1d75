// The task pickers open as a bottom sheet on a narrow window and as a popover under the pressed
// element otherwise; the window's width is read when the picker opens.
import { reportError } from '../../core/report-error';
import { modalController, popoverController } from '@ionic/vue';
import { markRaw, type Component } from 'vue';

type OverlayComponent = Parameters<typeof modalController.create>[0]['component'];
import { PHONE_WIDTH } from '../../core/ui/device';

export type PickerKind = 'statuses' | 'priority' | 'tags';

export interface OpenedPicker {
  dismiss: () => Promise<unknown>;
}

export async function openTaskPicker(
  kind: PickerKind,
  component: Component,
  componentProps: Record<string, unknown>,
  event?: Event,
): Promise<OpenedPicker> {
  const narrow = typeof window !== 'undefined' && window.innerWidth < PHONE_WIDTH;
  if (narrow) {
    const sheet = await modalController.create({
      component: markRaw(component) as OverlayComponent,
      componentProps,
      cssClass: `task-${kind}-modal`,
      breakpoints: [0, 1],
      initialBreakpoint: 1,
    });
    presentNow(sheet);
    return sheet;
  }
  const popover = await popoverController.create({
    component: markRaw(component) as OverlayComponent,
    componentProps,
    cssClass: `task-${kind}-popover`,
    event,
    arrow: false,
    side: 'bottom',
    alignment: 'start',
  });
  presentNow(popover);
  return popover;
}

// The caller holds the overlay before its entering animation ends, so a choice made meanwhile can
// still close it.
function presentNow(overlay: OpenedPicker & { present(): Promise<void> }): void {
  overlay.present().catch(reportError);
}
