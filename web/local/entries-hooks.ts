// Local builds only: lets the end-to-end tests upload into any path the page could name, to check
// that the Storage rules refuse what the client must not write, and show one entry card in a sheet
// before the timelines exist.
import { useCurrentUser } from '../core/gateway/auth-state';
import { sendAction } from '../core/gateway/callables';
import { modalController } from '@ionic/vue';
import { defineComponent, h, type PropType } from 'vue';
import { useDaily } from '../core/store/useDaily';
import { uploadMedia, type MediaKind } from '../editor/upload';
import { entriesClient } from '../core/gateway/callable-client';
import EntryView from '../entries/components/EntryView.vue';

declare global {
  interface Window {
    __OSTRELLE_ENTRIES__?: {
      upload(
        organizationId: string,
        name: string,
        type: string,
        size: number,
        kind: MediaKind,
      ): Promise<{ url?: string; error?: string }>;
      showEntry(id: string, modules?: string[]): Promise<boolean>;
    };
  }
}

// The card in a scrolling sheet, as the post page shows it.
const EntryPreview = defineComponent({
  props: {
    widget: { type: Object as PropType<Record<string, unknown>>, required: true },
    modules: Array as PropType<string[]>,
  },
  setup: (props) => () =>
    h('div', { class: 'ion-page' }, [
      h('div', { class: 'h-full overflow-y-auto bg-white p-5 text-dark dark:bg-dark dark:text-white' }, [
        h(EntryView, { widget: { ...props.widget, id: String(props.widget.id) }, modules: props.modules }),
      ]),
    ]),
});

export function exposeEntriesTestHooks(): void {
  if (window.__OSTRELLE_ENTRIES__) return;
  const user = useCurrentUser();
  window.__OSTRELLE_ENTRIES__ = {
    async upload(organizationId, name, type, size, kind) {
      const file = new File([new Uint8Array(size)], name, { type });
      try {
        const url = await uploadMedia(file, kind, { organizationId, uid: user.value?.uid ?? '' });
        return { url };
      } catch (error) {
        return { error: error instanceof Error ? error.message : String(error) };
      }
    },
    async showEntry(id, modules = ['task-list']) {
      const daily = useDaily();
      const reply = await sendAction(await entriesClient(), 'dailyInit', 'FETCH_DATA', {
        setOrganizationId: daily.activeOrganizationId.value,
        widgets: [id],
        workspaces: [],
      });
      const row = reply[0];
      if (!row?.exists) return false;
      const modal = await modalController.create({
        component: EntryPreview,
        componentProps: { widget: row.data ?? { id }, modules },
        cssClass: 'entry-preview-modal',
      });
      await modal.present();
      return true;
    },
  };
}
