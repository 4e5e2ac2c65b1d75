// The drag image of a video dragged by touch: the page's one gallery icon, created on first use
// and kept. A drag image must be drawn to be used, so it waits outside the visible area.
let icon: HTMLDivElement | null = null;

export const GALLERY_ICON_SIZE = 25;

export function galleryDragIcon(): HTMLDivElement {
  if (icon?.isConnected) return icon;
  icon = document.createElement('div');
  icon.className = 'gallery-drag-icon';
  icon.dataset.testid = 'gallery-drag-icon';
  Object.assign(icon.style, {
    position: 'fixed',
    top: `-${GALLERY_ICON_SIZE * 4}px`,
    left: `-${GALLERY_ICON_SIZE * 4}px`,
    width: `${GALLERY_ICON_SIZE}px`,
    height: `${GALLERY_ICON_SIZE}px`,
    backgroundColor: 'rgba(172, 173, 191, 1)',
    backgroundImage: "url('/GalleryIcon.svg')",
    backgroundSize: 'contain',
    backgroundPosition: 'center',
    backgroundRepeat: 'no-repeat',
    pointerEvents: 'none',
  });
  document.body.appendChild(icon);
  return icon;
}
