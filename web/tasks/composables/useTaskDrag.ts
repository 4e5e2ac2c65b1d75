// Dragging task rows between the sections of the tasks page, on pointer events. Every section is a
// drop target of one group; rows are never reordered within a section. A mouse drag starts after a
// small move, a touch drag after the section's hold; the row left behind carries "tasks-item-ghost"
// and the floating copy "drag-class" where the section asks for it.
import { onScopeDispose } from 'vue';

export const DROP_ANIMATION_MS = 125;
const MOUSE_START_DISTANCE = 4;
const SCROLL_EDGE = 60;
const SCROLL_STEP = 12;

export interface DragSource {
  sectionKey: string;
  holdMs: number;
  dragClass: boolean;
}

export interface TaskDragOptions {
  /** The section under a point: the closest element with `data-tasks-section`. */
  onDrop: (taskId: string, fromSection: string, toSection: string) => void;
  /** Sections over which the page scrolls while dragging. */
  scrollSections: readonly string[];
  scrollContainer: () => HTMLElement | null;
}

interface ActiveDrag {
  id: string;
  from: string;
  row: HTMLElement;
  pointerId: number;
  startX: number;
  startY: number;
  offsetX: number;
  offsetY: number;
  started: boolean;
  holdTimer?: ReturnType<typeof setTimeout>;
  floating?: HTMLElement;
  over?: string;
  dragClass: boolean;
}

function sectionAt(x: number, y: number): HTMLElement | null {
  const element = document.elementFromPoint(x, y);
  return element instanceof HTMLElement ? element.closest<HTMLElement>('[data-tasks-section]') : null;
}

export function useTaskDrag(options: TaskDragOptions) {
  let drag: ActiveDrag | null = null;

  function highlight(section: string | undefined) {
    document.querySelectorAll<HTMLElement>('[data-tasks-section]').forEach((element) => {
      element.classList.toggle('tasks-drop-over', element.dataset.tasksSection === section);
    });
  }

  function begin(active: ActiveDrag) {
    active.started = true;
    const rect = active.row.getBoundingClientRect();
    const floating = active.row.cloneNode(true) as HTMLElement;
    floating.classList.add('tasks-item-floating');
    if (active.dragClass) floating.classList.add('drag-class');
    Object.assign(floating.style, {
      position: 'fixed',
      left: `${rect.left}px`,
      top: `${rect.top}px`,
      width: `${rect.width}px`,
      pointerEvents: 'none',
      zIndex: '1000',
      margin: '0',
    });
    document.body.appendChild(floating);
    active.floating = floating;
    active.row.classList.add('tasks-item-ghost');
  }

  function autoScroll(y: number) {
    const container = options.scrollContainer();
    if (!container || !drag?.over || !options.scrollSections.includes(drag.over)) return;
    const box = container.getBoundingClientRect();
    if (y < box.top + SCROLL_EDGE) container.scrollTop -= SCROLL_STEP;
    else if (y > box.bottom - SCROLL_EDGE) container.scrollTop += SCROLL_STEP;
  }

  function move(event: PointerEvent) {
    if (!drag || event.pointerId !== drag.pointerId) return;
    if (!drag.started) {
      const distance = Math.hypot(event.clientX - drag.startX, event.clientY - drag.startY);
      // A touch that moves before its hold is over scrolls the page instead.
      if (event.pointerType === 'touch') {
        if (distance > MOUSE_START_DISTANCE) cancel();
        return;
      }
      if (distance < MOUSE_START_DISTANCE) return;
      begin(drag);
    }
    event.preventDefault();
    if (drag.floating) {
      drag.floating.style.left = `${event.clientX - drag.offsetX}px`;
      drag.floating.style.top = `${event.clientY - drag.offsetY}px`;
    }
    drag.over = sectionAt(event.clientX, event.clientY)?.dataset.tasksSection;
    highlight(drag.over);
    autoScroll(event.clientY);
  }

  function finish(event: PointerEvent) {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const ended = drag;
    drag = null;
    detach();
    if (ended.holdTimer) clearTimeout(ended.holdTimer);
    if (!ended.started) return;
    const target = sectionAt(event.clientX, event.clientY)?.dataset.tasksSection;
    highlight(undefined);
    ended.row.classList.remove('tasks-item-ghost');
    const floating = ended.floating;
    if (floating) {
      floating.style.transition = `opacity ${DROP_ANIMATION_MS}ms ease-out`;
      floating.style.opacity = '0';
      setTimeout(() => floating.remove(), DROP_ANIMATION_MS);
    }
    if (target && target !== ended.from) options.onDrop(ended.id, ended.from, target);
  }

  function cancel() {
    if (!drag) return;
    if (drag.holdTimer) clearTimeout(drag.holdTimer);
    drag.floating?.remove();
    drag.row.classList.remove('tasks-item-ghost');
    drag = null;
    highlight(undefined);
    detach();
  }

  // Clicks that end a drag must not open the row.
  function swallowClick(event: MouseEvent) {
    event.stopPropagation();
    event.preventDefault();
    window.removeEventListener('click', swallowClick, true);
  }

  function attach() {
    window.addEventListener('pointermove', move, { passive: false });
    window.addEventListener('pointerup', finishAndSwallow);
    window.addEventListener('pointercancel', cancel);
  }
  function detach() {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', finishAndSwallow);
    window.removeEventListener('pointercancel', cancel);
  }
  function finishAndSwallow(event: PointerEvent) {
    const started = drag?.started === true;
    finish(event);
    if (started) {
      window.addEventListener('click', swallowClick, true);
      setTimeout(() => window.removeEventListener('click', swallowClick, true), 0);
    }
  }

  /** Bound to `pointerdown` of a section's list. */
  function pointerDown(event: PointerEvent, source: DragSource) {
    if (event.button !== 0 || drag) return;
    const target = event.target as HTMLElement | null;
    // The status circle, the module buttons and fields keep their own press; a drag that starts on
    // the title swallows the click that ends it.
    if (target?.closest('.tasks-item-status, .tasks-item-modules, input, textarea, a, [data-no-drag]')) return;
    const row = target?.closest<HTMLElement>('[data-id]');
    if (!row?.dataset.id) return;
    const rect = row.getBoundingClientRect();
    drag = {
      id: row.dataset.id,
      from: source.sectionKey,
      row,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      offsetX: event.clientX - rect.left,
      offsetY: event.clientY - rect.top,
      started: false,
      dragClass: source.dragClass,
    };
    if (event.pointerType === 'touch') {
      const pending = drag;
      pending.holdTimer = setTimeout(() => {
        if (drag === pending) begin(pending);
      }, source.holdMs);
    }
    attach();
  }

  onScopeDispose(cancel);
  return { pointerDown };
}
