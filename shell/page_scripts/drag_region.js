// Window dragging for elements that carry the drag-region attribute themselves (children do not).
// A single primary press starts a drag; a double press released at exactly the same spot toggles
// maximize, and any movement in between cancels that.
(function () {
  "use strict";
  const ATTRIBUTE = "data-ostrelle-drag-region";
  let doublePress = null;

  function bridge() {
    return window.__OSTRELLE_BRIDGE__;
  }

  function isRegion(target) {
    return target instanceof Element && target.hasAttribute(ATTRIBUTE);
  }

  function windowCommand(name) {
    const b = bridge();
    if (!b) return;
    b.invoke("plugin:window|" + name, { label: b.metadata.currentWindow.label }).catch(() => {});
  }

  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !isRegion(event.target)) return;
    if (event.detail === 1) {
      event.preventDefault();
      event.stopImmediatePropagation();
      doublePress = null;
      windowCommand("start_dragging");
    } else if (event.detail === 2) {
      doublePress = { x: event.clientX, y: event.clientY };
    }
  }, true);

  document.addEventListener("mousemove", (event) => {
    if (doublePress && (event.clientX !== doublePress.x || event.clientY !== doublePress.y)) doublePress = null;
  }, true);

  document.addEventListener("mouseup", (event) => {
    const pressed = doublePress;
    doublePress = null;
    if (!pressed || event.button !== 0 || event.detail !== 2 || !isRegion(event.target)) return;
    if (event.clientX === pressed.x && event.clientY === pressed.y) windowCommand("internal_toggle_maximize");
  }, true);
})();
