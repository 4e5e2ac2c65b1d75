// Toasts. `showToast` is the client-wide toast of the UI kit that every page reports through.
// The layout's stacked toaster is a page-wide list of toasts in which a loading toast can be replaced
// in place (same id) by its outcome: pure state and timers, drawn by the StackedToaster component.
import { toastController, type ToastOptions as UiKitToastOptions } from '@ionic/vue';
import { useSharedState } from '../store/shared';
import { isNarrowWindow } from '../ui/device';

// The UI kit centres its toast in the whole window, so beside the side navigation it would cover
// the navigation; it starts after the navigation's edge instead. A narrow window's navigation
// covers the page, so there the toast keeps the full width.
function besideNavigation(): string | undefined {
  if (typeof document === 'undefined' || isNarrowWindow()) return undefined;
  // Kept pages stay in the document undrawn; only the drawn navigation has a box.
  const edge = [...document.querySelectorAll('.navigation-chats')]
    .map((navigation) => navigation.getBoundingClientRect().right)
    .find((right) => right > 0);
  return edge ? `${Math.ceil(edge) + 8}px` : undefined;
}

/** Shows a toast at the bottom for 3 s; callers' options (colour, duration, ...) win. */
export async function showToast(message: string, options: UiKitToastOptions = {}) {
  const toast = await toastController.create({
    message,
    duration: 3000,
    color: 'success',
    position: 'bottom',
    swipeGesture: 'vertical',
    ...options,
  });
  const start = besideNavigation();
  if (start) toast.style.setProperty('--start', start);
  await toast.present();
  return toast;
}

export type ToastKind = 'default' | 'success' | 'error' | 'loading';

export interface StackedToast {
  id: string;
  message: string;
  kind: ToastKind;
  /** Milliseconds until it closes by itself; Infinity for loading toasts, which wait for their outcome. */
  duration: number;
}

export interface ToastOptions {
  /** Replaces the toast with this id (keeping its place in the stack) instead of adding one. */
  id?: string;
  duration?: number;
}

export const DEFAULT_TOAST_DURATION = 4000;
/** Older toasts beyond this many are dropped from the stack. */
export const MAX_STACKED_TOASTS = 3;

const timers = new Map<string, ReturnType<typeof setTimeout>>();
let nextId = 1;

function stack() {
  return useSharedState<StackedToast[]>('stackedToasts', () => []);
}

function clearTimer(id: string) {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
}

export function dismissToast(id: string): void {
  clearTimer(id);
  const toasts = stack();
  toasts.value = toasts.value.filter((toast) => toast.id !== id);
}

function show(kind: ToastKind, message: string, options: ToastOptions = {}): string {
  const id = options.id ?? `toast-${nextId++}`;
  const duration = options.duration ?? (kind === 'loading' ? Infinity : DEFAULT_TOAST_DURATION);
  const toasts = stack();
  const toast: StackedToast = { id, message, kind, duration };
  const at = toasts.value.findIndex((existing) => existing.id === id);
  if (at >= 0) toasts.value = toasts.value.map((existing, index) => (index === at ? toast : existing));
  else toasts.value = [...toasts.value, toast].slice(-MAX_STACKED_TOASTS);
  // Dropped toasts must not leave timers behind that would close a later toast reusing the id.
  for (const key of [...timers.keys()]) if (!toasts.value.some((t) => t.id === key)) clearTimer(key);
  clearTimer(id);
  if (Number.isFinite(duration))
    timers.set(
      id,
      setTimeout(() => dismissToast(id), duration),
    );
  return id;
}

/** The toaster's calls; each returns the toast's id. */
export const toaster = {
  message: (message: string, options?: ToastOptions) => show('default', message, options),
  success: (message: string, options?: ToastOptions) => show('success', message, options),
  error: (message: string, options?: ToastOptions) => show('error', message, options),
  loading: (message: string, options?: ToastOptions) => show('loading', message, options),
  dismiss: dismissToast,
};

export function useStackedToasts() {
  return stack();
}

/** Drops every toast and timer (tests start from a fresh page). */
export function resetToaster(): void {
  for (const id of [...timers.keys()]) clearTimer(id);
  stack().value = [];
}
