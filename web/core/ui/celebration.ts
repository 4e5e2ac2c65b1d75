// The celebration after a new entry: a light haptic tap and a burst of flame-shaped confetti from
// the top right corner, drawn on a short-lived canvas over the page.

export const CONFETTI = { particleCount: 100, origin: { x: 0.95, y: 0 }, angle: -135, spread: 70 } as const;

const FLAME = path2d(
  'M6 0C7 3 11 5 11 9.5 11 12.5 8.8 15 6 15S1 12.5 1 9.5C1 7.5 2.2 6 3.2 5 3.3 6.6 4 7.6 5 8 4.6 5 5.2 2.4 6 0z',
);
const COLOURS = ['#FF7A00', '#FFB800', '#FF4D4D', '#FFD34D', '#FF9F1C'];

// Path2D is missing outside real browsers; the burst then draws nothing.
function path2d(d: string): Path2D | null {
  return typeof Path2D === 'undefined' ? null : new Path2D(d);
}

interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  spin: number;
  angle: number;
  color: string;
  life: number;
}

function hapticTap(): void {
  try {
    navigator.vibrate?.(10);
  } catch {
    // No vibration on this device.
  }
}

/** Plays the celebration; resolves when the burst has faded. */
export function celebrate(): Promise<void> {
  hapticTap();
  if (typeof document === 'undefined' || !FLAME || typeof requestAnimationFrame === 'undefined')
    return Promise.resolve();
  const canvas = document.createElement('canvas');
  canvas.className = 'pointer-events-none fixed inset-0 z-[100000]';
  canvas.dataset.testid = 'confetti';
  canvas.width = window.innerWidth;
  canvas.height = window.innerHeight;
  document.body.appendChild(canvas);
  const context = canvas.getContext('2d');
  if (!context) {
    canvas.remove();
    return Promise.resolve();
  }
  const radians = (degrees: number) => (degrees * Math.PI) / 180;
  const particles: Particle[] = Array.from({ length: CONFETTI.particleCount }, (_, index) => {
    // The angle counts counter-clockwise from the positive x axis, as screen y grows downwards.
    const direction = radians(CONFETTI.angle + (Math.random() - 0.5) * CONFETTI.spread);
    const speed = 9 + Math.random() * 9;
    return {
      x: canvas.width * CONFETTI.origin.x,
      y: canvas.height * CONFETTI.origin.y,
      vx: Math.cos(direction) * speed,
      vy: -Math.sin(direction) * speed,
      spin: (Math.random() - 0.5) * 0.3,
      angle: Math.random() * Math.PI,
      color: COLOURS[index % COLOURS.length]!,
      life: 1,
    };
  });
  return new Promise((resolve) => {
    const frame = () => {
      context.clearRect(0, 0, canvas.width, canvas.height);
      let alive = 0;
      for (const particle of particles) {
        if (particle.life <= 0) continue;
        alive += 1;
        particle.vx *= 0.97;
        particle.vy = particle.vy * 0.97 + 0.35;
        particle.x += particle.vx;
        particle.y += particle.vy;
        particle.angle += particle.spin;
        particle.life -= 0.008;
        context.save();
        context.globalAlpha = Math.max(0, particle.life);
        context.translate(particle.x, particle.y);
        context.rotate(particle.angle);
        context.fillStyle = particle.color;
        context.fill(FLAME!);
        context.restore();
      }
      if (alive > 0) requestAnimationFrame(frame);
      else {
        canvas.remove();
        resolve();
      }
    };
    requestAnimationFrame(frame);
  });
}
