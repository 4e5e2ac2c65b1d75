// The entry editor's save: who may save, the save request built from the draft, and the save
// itself with what follows it (local state, the celebration, the streak's fire, closing).
import type { Editor } from '@tiptap/core';
import { computed, ref, type Ref } from 'vue';
import { useCurrentUser } from '../../core/gateway/auth-state';
import { showToast } from '../../core/layout/toaster';
import { reportError } from '../../core/report-error';
import type { Label, Widget } from '../../core/store/types';
import { useDaily } from '../../core/store/useDaily';
import { celebrate } from '../../core/ui/celebration';
import { useTeamActivity } from './team-activity';
import * as screen from '../model/entry-screen';
import { SAVE_FAILED_MESSAGE, buildSaveRequest, isTaskAssignee, type EntryWidget } from '../model/widget';
import type { EntryDraft } from './entry-draft';
import type { WidgetOperations } from '../../core/widgets/widget-operations';

export interface SaveProps {
  readonly entry: EntryWidget | null;
  readonly type: string;
  readonly date: Date | null;
  readonly label: Label | null;
  readonly labelId: string | null;
  readonly taskProperties: Record<string, unknown> | null;
}

export interface SaveHooks {
  /** Runs first, e.g. the task list's pending inline task; a failure is only reported. */
  before: () => Promise<unknown> | undefined;
  created: (widget: Widget) => void;
  updated: (widget: Widget) => void;
  close: () => Promise<unknown>;
}

type SaveOps = Pick<WidgetOperations, 'store' | 'refetchMembersActivityStats'>;

export function useEntrySave(
  props: SaveProps,
  draft: EntryDraft,
  editor: Ref<Editor | null>,
  ops: SaveOps,
  hooks: SaveHooks,
) {
  const daily = useDaily();
  const user = useCurrentUser();
  const { triggerFireAnimation } = useTeamActivity();
  const { edited, saved } = draft;

  const isOwn = computed(() => !saved.value?.ownerId || saved.value.ownerId === user.value?.uid);
  // A colleague's task: its assignees save its properties; its title and description stay read-only.
  const maySaveTask = computed(
    () => props.type === 'task' && (isOwn.value || isTaskAssignee(saved.value, user.value?.uid)),
  );
  const saving = ref<'idle' | 'saving'>('idle');
  const dirty = ref(false);
  const completed = ref(false);

  const channel = computed<Label | null>(() => {
    if (props.label) return props.label;
    const id = props.labelId ?? edited.value?.attributes?.label;
    if (!id) return null;
    return daily.labels.value.find((label) => label.id === id) ?? { id };
  });

  const saveRequest = computed(() => {
    const document = draft.document.value;
    const own = edited.value?.properties ?? null;
    return buildSaveRequest({
      widget: screen.recordToSave(edited.value, channel.value, props.type, props.entry),
      type: props.type,
      title: draft.title.value,
      document: typeof document === 'string' ? (editor.value?.getJSON() ?? document) : document,
      date: screen.titleDate(saved.value, props.date),
      displayName: user.value?.displayName,
      organizationId: daily.activeOrganizationId.value ?? '',
      workspaceId: (daily.activeSpace.value?.id as string | undefined) ?? null,
      label: channel.value,
      ...(props.type === 'today' ? draft.attributes.value : {}),
      taskProperties: screen.taskPropertiesToSave(props.type, props.taskProperties, own, completed.value),
    });
  });

  async function save(closeAfter = true): Promise<boolean> {
    if (saving.value === 'saving' || !daily.activeOrganizationId.value) return false;
    try {
      await hooks.before();
    } catch (error) {
      reportError(error);
    }
    saving.value = 'saving';
    const created = !saved.value;
    try {
      const reply = await ops.store(saveRequest.value);
      if (!reply?.success || !reply.widget) throw new Error(SAVE_FAILED_MESSAGE);
      if (created) {
        draft.reset();
        daily.addWidgetToLocalState(reply.widget, props.type);
        if (props.type === 'today') ops.refetchMembersActivityStats().catch(reportError);
        celebrate().catch(reportError);
        hooks.created(reply.widget);
      } else {
        hooks.updated(reply.widget);
        daily.updateWidgetInLocalState(reply.widget, props.type);
      }
      if (props.type === 'today') draft.finish();
      dirty.value = false;
      saving.value = 'idle';
      if (closeAfter) await hooks.close();
      triggerFireAnimation();
      return true;
    } catch (error) {
      console.error(error);
      showToast('Sorry! Something went wrong. Please try again later.', { color: 'danger' }).catch(reportError);
      saving.value = 'idle';
      return false;
    }
  }

  /** "Mark complete" in the header: the completed task becomes the record being edited. */
  function markedComplete(task: EntryWidget) {
    edited.value = task;
    completed.value = true;
  }

  return { isOwn, maySaveTask, saving, dirty, channel, saveRequest, save, markedComplete };
}
