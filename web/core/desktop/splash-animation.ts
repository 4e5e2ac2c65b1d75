// The splash's entrance: the mark grows in place (shifted right), then mark and name slide
// into place together. One run at a time; a rise of the flag during a run is ignored.
import { ref, type Ref } from 'vue';

const EASE = 'cubic-bezier(0.25, 0.1, 0.25, 1)';
export const DISMISS_DELAY_MS = 2000;

export interface SplashElements {
  container: Ref<HTMLElement | null>;
  logo: Ref<HTMLElement | null>;
  text: Ref<HTMLElement | null>;
}

async function run(animation: Animation): Promise<void> {
  await animation.finished;
}

export function useSplashAnimation(elements: SplashElements) {
  const animating = ref(false);
  const showDismiss = ref(false);
  let timer: ReturnType<typeof setTimeout> | undefined;

  async function play(): Promise<void> {
    if (animating.value) return;
    const { container, logo, text } = elements;
    if (!container.value || !logo.value || !text.value) return;
    const logoEl = logo.value;
    const textEl = text.value;
    animating.value = true;
    showDismiss.value = false;
    clearTimeout(timer);
    try {
      await run(
        logoEl.animate([{ transform: 'translateX(80px) scale(0)' }, { transform: 'translateX(80px) scale(1)' }], {
          duration: 750,
          easing: EASE,
          fill: 'forwards',
        }),
      );
      await Promise.all([
        run(
          logoEl.animate([{ transform: 'translateX(80px)' }, { transform: 'translateX(0)' }], {
            duration: 300,
            easing: EASE,
            fill: 'forwards',
          }),
        ),
        run(
          textEl.animate(
            [
              { transform: 'translateX(80px)', opacity: 0 },
              { transform: 'translateX(0)', opacity: 1 },
            ],
            { duration: 300, easing: 'ease-out', fill: 'forwards' },
          ),
        ),
      ]);
      animating.value = false;
      timer = setTimeout(() => (showDismiss.value = true), DISMISS_DELAY_MS);
    } catch {
      // An interrupted animation leaves the splash as it is.
    }
  }

  function dispose(): void {
    clearTimeout(timer);
  }

  return { animating, showDismiss, play, dispose };
}
