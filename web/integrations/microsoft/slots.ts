// What the Microsoft integration offers other subsystems: the day's Microsoft context below the
// task list, and the calendar read for the AI tool.
import { defineAsyncComponent } from 'vue';
import { offerAiToolExtensions } from '../../core/ai-tool-extensions';
import { fillSlot } from '../../core/ui/slots';

export function offerMicrosoftSlots(): void {
  fillSlot(
    'microsoftContext',
    defineAsyncComponent(() => import('./MicrosoftDayContext.vue')),
  );
  offerAiToolExtensions({
    calendarEvents: async (startDate, endDate) =>
      (await import('./useMicrosoftGraph')).useMicrosoftContext().getMSCalendarEvents(startDate, endDate),
  });
}
