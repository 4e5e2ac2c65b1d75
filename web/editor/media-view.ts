// The node view of images and videos: a wrapper with the alignment, a box with the width, and in an
// editable editor selection with four resize handles and an alignment bar. A read-only editor opens
// images in the zoom overlay instead.
import type { NodeViewRendererProps } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { GALLERY_ICON_SIZE, galleryDragIcon } from './gallery-drag-icon';
import {
  WRAPPER_STYLES,
  alignmentOf,
  mediaStyleForWidth,
  mediaWidth,
  safeMediaSrc,
  safeMediaStyle,
  safeWrapperStyle,
  type Alignment,
} from './sanitize';
import { showZoomOverlay } from './zoom-overlay';
import type { MediaKind } from './upload';
import { isNarrowWindow } from '../core/ui/device';

export const MIN_MEDIA_WIDTH = 50;
const BORDER = '1px dashed #6C6C6C';
const ALIGN_ICONS: Record<Alignment, string> = {
  left: '<path d="M3 5h18M3 10h10M3 15h18M3 20h10"/>',
  center: '<path d="M3 5h18M7 10h10M3 15h18M7 20h10"/>',
  right: '<path d="M3 5h18M11 10h10M3 15h18M11 20h10"/>',
};

/** The width a handle drag gives: left handles widen when moved left, right ones when moved right. */
export function resizedWidth(startWidth: number, deltaX: number, side: 'left' | 'right'): number {
  return Math.max(MIN_MEDIA_WIDTH, Math.round(startWidth + (side === 'left' ? -deltaX : deltaX)));
}

function icon(alignment: Alignment): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.dataset.align = alignment;
  button.setAttribute('aria-label', `Align ${alignment}`);
  button.innerHTML = `<svg width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#212020" stroke-width="2" stroke-linecap="round">${ALIGN_ICONS[alignment]}</svg>`;
  Object.assign(button.style, {
    width: '24px',
    height: '24px',
    padding: '0',
    border: '0',
    background: 'transparent',
    cursor: 'pointer',
  });
  button.addEventListener('pointerenter', () => (button.style.opacity = '0.3'));
  button.addEventListener('pointerleave', () => (button.style.opacity = '1'));
  return button;
}

export function createMediaView(kind: MediaKind, props: NodeViewRendererProps) {
  const { editor, getPos } = props;
  let node: PmNode = props.node;
  let selected = false;
  let frame = 0;

  const wrapper = document.createElement('div');
  wrapper.contentEditable = 'false';
  wrapper.className = `media-node ${kind}-node`;
  wrapper.style.userSelect = 'none';
  const box = document.createElement('div');
  box.className = 'media-box';
  box.style.position = 'relative';
  box.style.display = 'inline-block';
  const media = document.createElement(kind === 'image' ? 'img' : 'video');
  box.appendChild(media);
  wrapper.appendChild(box);

  const handles = (['top-left', 'top-right', 'bottom-left', 'bottom-right'] as const).map((corner) => {
    const handle = document.createElement('div');
    handle.className = `media-handle media-handle-${corner}`;
    handle.dataset.corner = corner;
    Object.assign(handle.style, {
      position: 'absolute',
      borderRadius: '50%',
      background: '#6C6C6C',
      display: 'none',
      touchAction: 'none',
    });
    box.appendChild(handle);
    return handle;
  });
  const bar = document.createElement('div');
  bar.className = 'media-align-bar';
  Object.assign(bar.style, {
    position: 'absolute',
    top: '0',
    left: '50%',
    transform: 'translate(-50%, -100%)',
    width: '100px',
    height: '25px',
    background: 'rgba(255, 255, 255, 0.7)',
    border: '2px solid #6C6C6C',
    borderRadius: '6px',
    display: 'none',
    alignItems: 'center',
    justifyContent: 'space-around',
    boxSizing: 'border-box',
  });
  const icons = (['left', 'center', 'right'] as const).map(icon);
  icons.forEach((button) => bar.appendChild(button));
  box.appendChild(bar);

  function setAttributes(attrs: Record<string, unknown>): void {
    const position = typeof getPos === 'function' ? getPos() : undefined;
    if (typeof position !== 'number') return;
    editor.view.dispatch(editor.view.state.tr.setNodeMarkup(position, undefined, { ...node.attrs, ...attrs }));
  }

  function layoutHandles(): void {
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => {
      const narrow = isNarrowWindow();
      const size = narrow ? 16 : 9;
      const offset = narrow ? -8 : -4;
      for (const handle of handles) {
        const corner = handle.dataset.corner!;
        Object.assign(handle.style, {
          width: `${size}px`,
          height: `${size}px`,
          top: '',
          bottom: '',
          left: '',
          right: '',
        });
        handle.style[corner.startsWith('top') ? 'top' : 'bottom'] = `${offset}px`;
        handle.style[corner.endsWith('left') ? 'left' : 'right'] = `${offset}px`;
        handle.style.cursor = corner === 'top-left' || corner === 'bottom-right' ? 'nwse-resize' : 'nesw-resize';
      }
    });
  }

  function showSelection(on: boolean): void {
    selected = on;
    box.style.border = on ? BORDER : '1px solid transparent';
    for (const handle of handles) handle.style.display = on ? 'block' : 'none';
    bar.style.display = on ? 'flex' : 'none';
    wrapper.classList.toggle('media-selected', on);
    if (on) layoutHandles();
  }

  function render(): void {
    const attrs = node.attrs as Record<string, unknown>;
    const alignment = alignmentOf(attrs.alignment);
    wrapper.setAttribute(
      'style',
      `${safeWrapperStyle(attrs.wrapperStyle ?? WRAPPER_STYLES[alignment])} user-select: none;`,
    );
    const position = typeof getPos === 'function' ? getPos() : undefined;
    wrapper.style.marginTop = position === 1 ? '12px' : '0px';
    wrapper.style.marginLeft = '7px';
    wrapper.style.marginRight = '7px';
    wrapper.style.marginBottom = wrapper.nextSibling ? '0px' : '6px';
    box.setAttribute(
      'style',
      `${safeMediaStyle(attrs.style)} position: relative; display: inline-block; box-sizing: border-box;`,
    );
    box.style.border = selected ? BORDER : '1px solid transparent';
    const src = safeMediaSrc(attrs.src);
    if (src) media.setAttribute('src', src);
    else media.removeAttribute('src');
    media.setAttribute('style', 'width: 100%; height: auto; display: block;');
    if (typeof attrs.alt === 'string') media.setAttribute('alt', attrs.alt);
    if (typeof attrs.title === 'string') media.setAttribute('title', attrs.title);
    media.dataset.alignment = alignment;
    if (selected) layoutHandles();
  }

  if (media instanceof HTMLVideoElement) {
    media.autoplay = true;
    media.playsInline = true;
    media.controls = true;
    media.addEventListener('loadeddata', () => media.pause(), { once: true });
  }

  media.addEventListener('click', (event) => {
    if (editor.isEditable) {
      event.preventDefault();
      showSelection(true);
      return;
    }
    if (kind === 'image') {
      const src = safeMediaSrc(node.attrs.src);
      if (src) showZoomOverlay(src, typeof node.attrs.alt === 'string' ? node.attrs.alt : '');
    }
  });

  icons.forEach((button) => {
    const choose = (event: Event) => {
      event.preventDefault();
      event.stopPropagation();
      const alignment = button.dataset.align as Alignment;
      setAttributes({
        alignment,
        wrapperStyle: WRAPPER_STYLES[alignment],
        style: mediaStyleForWidth(
          mediaWidth(node.attrs.style) ?? (Math.round(box.getBoundingClientRect().width) || null),
        ),
      });
    };
    button.addEventListener('click', choose);
    button.addEventListener('touchend', choose);
  });

  for (const handle of handles) {
    handle.addEventListener('pointerdown', (event) => {
      if (!editor.isEditable) return;
      event.preventDefault();
      event.stopPropagation();
      const side = handle.dataset.corner!.endsWith('left') ? 'left' : 'right';
      const startX = event.clientX;
      const startWidth = mediaWidth(node.attrs.style) ?? box.getBoundingClientRect().width;
      const move = (next: PointerEvent) =>
        setAttributes({ style: mediaStyleForWidth(resizedWidth(startWidth, next.clientX - startX, side)) });
      const up = () => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    });
  }

  const outside = (event: Event) => {
    if (selected && !box.contains(event.target as globalThis.Node)) showSelection(false);
  };
  document.addEventListener('click', outside, true);

  // Whether the drag that follows comes from a finger: the pointer that last went down here, or the
  // device's only pointer being coarse.
  let pointerType = '';
  wrapper.addEventListener('pointerdown', (event) => (pointerType = (event as PointerEvent).pointerType ?? ''));
  const byTouch = () =>
    pointerType === 'touch' ||
    (pointerType === '' && typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches);

  wrapper.draggable = true;
  wrapper.addEventListener('dragstart', (event) => {
    const transfer = (event as DragEvent).dataTransfer;
    if (kind === 'video' && !transfer) return;
    const touch = byTouch();
    if (kind === 'video' && !touch) {
      const rect = media.getBoundingClientRect();
      // With a mouse the lower fifth of a video belongs to its controls.
      if ((event as DragEvent).clientY > rect.top + rect.height * 0.8) {
        event.preventDefault();
        return;
      }
    }
    wrapper.style.opacity = '0.6';
    if (!transfer) return;
    transfer.effectAllowed = 'move';
    if (kind === 'video' && touch) {
      transfer.setDragImage(galleryDragIcon(), GALLERY_ICON_SIZE / 2, GALLERY_ICON_SIZE / 2);
    }
  });
  wrapper.addEventListener('dragend', () => (wrapper.style.opacity = '1'));

  const resizeObserver =
    typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => selected && layoutHandles());
  resizeObserver?.observe(box);
  const mutationObserver = new MutationObserver(() => selected && layoutHandles());
  mutationObserver.observe(media, { attributes: true, attributeFilter: ['style', 'src'] });

  render();
  showSelection(false);

  return {
    dom: wrapper,
    update(next: PmNode) {
      if (next.type !== node.type) return false;
      node = next;
      render();
      return true;
    },
    selectNode: () => editor.isEditable && showSelection(true),
    // Only a click outside ends the selection (the editor's own selection moves on after a click).
    deselectNode: () => undefined,
    stopEvent: (event: Event) =>
      event.target instanceof HTMLElement &&
      (bar.contains(event.target) || handles.includes(event.target as HTMLDivElement)),
    ignoreMutation: () => true,
    destroy() {
      document.removeEventListener('click', outside, true);
      resizeObserver?.disconnect();
      mutationObserver.disconnect();
      cancelAnimationFrame(frame);
    },
  };
}
