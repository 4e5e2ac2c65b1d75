// The page bridge. Runs at document start in local pages only; see shell/BRIDGE.md.
(function () {
  "use strict";
  if (window.__OSTRELLE_BRIDGE__) return;
  // Only the application's own pages get the bridge and the marker.
  const localOrigins = %LOCAL_ORIGINS%;
  if (!localOrigins.includes(location.protocol + "//" + location.host)) return;
  // Taken before any page code runs, so a page that replaces window.webkit cannot intercept calls.
  const port = window.webkit.messageHandlers.ostrelle;
  const token = "%TOKEN%";
  const callbacks = new Map();
  let nextCallbackId = 1;

  function transformCallback(callback, once) {
    const id = nextCallbackId++;
    callbacks.set(id, { callback, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Native code calls this to run a callback made by transformCallback.
  function runCallback(id, argument) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      if (typeof entry.callback === "function") entry.callback(argument);
    } catch (error) {
      console.error(error);
    }
  }

  function invoke(cmd, args) {
    let message;
    try {
      message = JSON.stringify({ token, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return port.postMessage(message).then((replyText) => {
      const reply = JSON.parse(replyText);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  const bridge = Object.freeze({
    invoke,
    transformCallback,
    unregisterCallback,
    metadata: Object.freeze({ currentWindow: Object.freeze({ label: "%WINDOW_LABEL%" }) }),
    __runCallback: runCallback,
  });
  Object.defineProperty(window, "__OSTRELLE_BRIDGE__", { value: bridge, enumerable: false });
  Object.defineProperty(window, "__OSTRELLE_DESKTOP__", { value: true, enumerable: false });
})();
