// Opening an entry: in the entry editor's modal, or on the note page with the request in the
// address query (which the note page reads back with `parseParams`).
import { modalController } from '@ionic/vue';
import type { Component } from 'vue';
import type { Router, LocationQuery } from 'vue-router';
import { entryTypeOf, type EntryWidget } from '../model/widget';
import EntryCreateContent from '../components/EntryCreateContent.vue';

export type OpenMode = 'modal' | 'route';
export type ActiveStep = 'entry' | 'tasks';

export interface OpenRequest {
  type?: string;
  date?: Date;
  options?: { contentPlaceholder?: string; titlePlaceholder?: string; [key: string]: unknown };
  data?: Record<string, unknown>;
  initialActiveStep?: ActiveStep;
  widget?: EntryWidget;
  labelId?: string;
  action?: string;
  mode?: OpenMode;
}

export type OpenQuery = Record<string, string>;

/** The open request as route query values; the record parts travel as JSON text. */
export function serializeParams(request: OpenRequest): OpenQuery {
  const query: OpenQuery = { type: request.type ?? 'note' };
  if (request.date) query.date = request.date.toISOString();
  if (request.options !== undefined) query.options = JSON.stringify(request.options);
  if (request.data !== undefined) query.data = JSON.stringify(request.data);
  if (request.widget !== undefined) query.widget = JSON.stringify(request.widget);
  if (request.initialActiveStep !== undefined) query.initialActiveStep = request.initialActiveStep;
  if (request.labelId !== undefined) query.labelId = request.labelId;
  if (request.action !== undefined) query.action = request.action;
  return query;
}

function single(value: LocationQuery[string] | string | undefined): string | undefined {
  const first = Array.isArray(value) ? value[0] : value;
  return typeof first === 'string' ? first : undefined;
}

function parsedObject<T>(text: string | undefined): T | undefined {
  if (text === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as T) : undefined;
  } catch {
    return undefined;
  }
}

/** The note page's reading of `serializeParams`; malformed parts are left out. */
export function parseParams(query: LocationQuery | OpenQuery): OpenRequest {
  const request: OpenRequest = { type: single(query.type) ?? 'note' };
  const date = single(query.date);
  if (date !== undefined && !Number.isNaN(Date.parse(date))) request.date = new Date(date);
  const options = parsedObject<OpenRequest['options']>(single(query.options));
  if (options) request.options = options;
  const data = parsedObject<Record<string, unknown>>(single(query.data));
  if (data) request.data = data;
  const widget = parsedObject<EntryWidget>(single(query.widget));
  if (widget) request.widget = widget;
  const step = single(query.initialActiveStep);
  if (step === 'entry' || step === 'tasks') request.initialActiveStep = step;
  const labelId = single(query.labelId);
  if (labelId !== undefined) request.labelId = labelId;
  const action = single(query.action);
  if (action !== undefined) request.action = action;
  return request;
}

type ModalComponent = Parameters<typeof modalController.create>[0]['component'];

export const ENTRY_MODAL_CLASS = 'entry-modal-use-widget';
export const ENTRY_MODAL_TRIGGER = 'entry-modal-use-widget';

export function notePath(organizationId: string, widget?: Pick<EntryWidget, 'id'>): string {
  return `/${organizationId}/app/note/${widget?.id ?? 'new'}`;
}

export interface OpenDeps {
  router: Pick<Router, 'push'>;
  organizationId: () => string | undefined;
  desktopWidth: () => boolean;
  editor?: Component;
}

export async function openEntryContent(request: OpenRequest, deps: OpenDeps) {
  const organizationId = deps.organizationId();
  if (request.mode === 'route') {
    if (!organizationId) throw new Error('No active organization to open the entry in');
    // A saved entry travels by its id alone (the note page reads it from the store or the service);
    // its whole record in the query made addresses of several kilobytes.
    const carried = request.widget?.id ? { ...request, widget: undefined } : request;
    await deps.router.push({ path: notePath(organizationId, request.widget), query: serializeParams(carried) });
    return undefined;
  }
  const widget = request.widget;
  const id = widget?.id ?? ENTRY_MODAL_TRIGGER;
  const modal = await modalController.create({
    component: (deps.editor ?? EntryCreateContent) as ModalComponent,
    id,
    cssClass: ENTRY_MODAL_CLASS,
    backdropDismiss: false,
    animated: !deps.desktopWidth(),
    componentProps: {
      entry: widget,
      date: request.date ?? new Date(),
      type: request.type ?? entryTypeOf(widget),
      trigger: id,
      initialActiveStep: request.initialActiveStep ?? 'entry',
      controller: true,
      options: request.options,
      labelId: request.labelId,
      onCloseFunction: () => modal.dismiss(),
    },
  });
  await modal.present();
  return modal;
}
