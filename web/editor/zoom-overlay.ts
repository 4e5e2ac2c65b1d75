// The page's one zoom overlay for images, created on first use and kept.
let overlay: HTMLDivElement | null = null;
let picture: HTMLImageElement | null = null;

function createOverlay(): HTMLDivElement {
  const element = document.createElement('div');
  element.className = 'image-zoom-overlay';
  element.dataset.testid = 'image-zoom-overlay';
  Object.assign(element.style, {
    position: 'fixed',
    inset: '0',
    background: 'rgba(0, 0, 0, 0.8)',
    display: 'none',
    alignItems: 'center',
    justifyContent: 'center',
    zIndex: '1000',
  });
  picture = document.createElement('img');
  Object.assign(picture.style, { maxWidth: '80%', maxHeight: '80%', borderRadius: '16px' });
  element.appendChild(picture);
  element.addEventListener('click', () => (element.style.display = 'none'));
  document.body.appendChild(element);
  return element;
}

export function showZoomOverlay(src: string, alt = ''): void {
  overlay ??= createOverlay();
  picture!.src = src;
  picture!.alt = alt;
  overlay.style.display = 'flex';
}
