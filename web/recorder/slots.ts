// The recorder's components that other screens show through the core's slots.
import { defineAsyncComponent } from 'vue';
import { fillSlot } from '../core/ui/slots';

export function offerRecorderSlots(): void {
  fillSlot(
    'meetingPanel',
    defineAsyncComponent(() => import('./components/EntryCreateAISuggestionMeeting.vue')),
  );
}
