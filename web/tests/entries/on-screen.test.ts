import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, ref } from 'vue';

// jsdom has no intersection observer: this one records what is watched and reports on demand.
class RecordingObserver {
  static made: RecordingObserver[] = [];
  watched = new Set<Element>();
  constructor(private readonly report: (records: Array<{ target: Element; isIntersecting: boolean }>) => void) {
    RecordingObserver.made.push(this);
  }
  observe(target: Element) {
    this.watched.add(target);
  }
  unobserve(target: Element) {
    this.watched.delete(target);
  }
  disconnect() {
    this.watched.clear();
  }
  send(target: Element, isIntersecting: boolean) {
    this.report([{ target, isIntersecting }]);
  }
}

describe('seen once', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    RecordingObserver.made = [];
  });

  async function load() {
    vi.resetModules();
    vi.stubGlobal('IntersectionObserver', RecordingObserver);
    return import('../../entries/composables/on-screen');
  }

  it('turns true on the first intersection only, for many elements through one observer', async () => {
    const { useSeenOnce } = await load();
    const elements = [document.createElement('article'), document.createElement('article')];
    const scope = effectScope();
    const seen = scope.run(() => elements.map((element) => useSeenOnce(ref(element))))!;
    await nextTick();
    expect(RecordingObserver.made).toHaveLength(1);
    const observer = RecordingObserver.made[0]!;
    expect([...observer.watched]).toEqual(elements);
    // Reported but not on screen: still asleep and still watched.
    observer.send(elements[0]!, false);
    expect(seen.map((flag) => flag.value)).toEqual([false, false]);
    observer.send(elements[0]!, true);
    expect(seen.map((flag) => flag.value)).toEqual([true, false]);
    expect([...observer.watched]).toEqual([elements[1]]);
    // Leaving the screen again changes nothing.
    observer.send(elements[0]!, false);
    expect(seen[0]!.value).toBe(true);
    scope.stop();
    expect(observer.watched.size).toBe(0);
  });

  it('is true at once where there is no observer', async () => {
    vi.resetModules();
    vi.stubGlobal('IntersectionObserver', undefined);
    const { useSeenOnce } = await import('../../entries/composables/on-screen');
    const scope = effectScope();
    const seen = scope.run(() => useSeenOnce(ref(document.createElement('article'))))!;
    expect(seen.value).toBe(true);
    scope.stop();
  });
});
