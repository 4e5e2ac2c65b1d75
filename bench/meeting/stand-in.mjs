// What the Chromium meeting benchmarks install in the page: a stand-in for the desktop bridge, which
// hands chunk files over as the program's "audio_chunk" events, and a summary of the page's chunk records.
// Installed before the page's scripts: the recording commands answer as the program does, and the
// page's "audio_chunk" subscriptions are kept so that files can be handed over.
export const STAND_IN = () => {
  const callbacks = new Map();
  const listeners = [];
  let next = 1;
  window.__meetingBench = {
    listening: () => listeners.length,
    deliver: (payload) => {
      for (const handler of listeners) callbacks.get(handler)?.({ event: 'audio_chunk', id: 1, payload });
    },
  };
  window.__OSTRELLE_BRIDGE__ = {
    invoke: async (cmd, args = {}) => {
      if (cmd === 'list_audio_devices') {
        return [
          { name: 'Meeting Fixture Microphone', id: 'Meeting Fixture Microphone', is_input: true },
          { name: 'System Audio', id: 'system:default', is_input: false },
        ];
      }
      if (cmd === 'plugin:event|listen') {
        if (args.event === 'audio_chunk') listeners.push(args.handler);
        return next++;
      }
      return null;
    },
    transformCallback: (callback) => {
      callbacks.set(next, callback);
      return next++;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    metadata: { currentWindow: { label: 'main' } },
  };
};

export const SUMMARY = () => {
  const c = window.__OSTRELLE_RECORDER__?.chunks() ?? [];
  const failures = {};
  for (const r of c) if (r.outcome === 'failed') failures[r.failure] = (failures[r.failure] ?? 0) + 1;
  return {
    records: c.length,
    items: window.__OSTRELLE_RECORDER__?.items().length ?? 0,
    pending: c.filter((r) => r.outcome === 'pending').length,
    transcribed: c.filter((r) => r.outcome === 'transcribed').length,
    failed: c.filter((r) => r.outcome === 'failed').length,
    failures,
  };
};
