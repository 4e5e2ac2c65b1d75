// Opens clicked external links in the system browser instead of the window.
// Rule: a primary click that no page handler has taken, without the Command or Option key, on a link
// whose target is "_blank" or clicked with Control or Shift, to another origin, with an http, https,
// mailto or tel address.
(function () {
  "use strict";
  var bridge = window.__OSTRELLE_BRIDGE__;
  if (!bridge || window.__OSTRELLE_EXTERNAL_LINKS__) return;
  Object.defineProperty(window, "__OSTRELLE_EXTERNAL_LINKS__", { value: true });
  var schemes = ["http:", "https:", "mailto:", "tel:"];

  function linkOf(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.tagName && (node.tagName === "A" || node.tagName === "AREA") && node.href) return node;
    }
    return null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = linkOf(event);
    if (!link) return;
    var target = (link.getAttribute("target") || "").toLowerCase();
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(link.href, window.location.href); } catch (e) { return; }
    if (schemes.indexOf(url.protocol) < 0 || url.origin === window.location.origin) return;
    event.preventDefault();
    bridge.invoke("plugin:opener|open_url", { url: url.href }).catch(function (error) {
      console.error("Failed to open " + url.href + ":", error);
    });
  });
})();
