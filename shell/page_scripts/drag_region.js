// Window dragging for elements that carry the drag-region attribute themselves (children do not).
// A single primary press drags the window once the held pointer moves; a double press released at
// exactly the same spot toggles maximize, and any movement in between cancels that. The drag waits
// for movement because an X11 window manager grabs the pointer for a move as soon as it is asked, and
// then swallows the second press of a double press.
(function () {
  "use strict";
  const ATTRIBUTE = "data-ostrelle-drag-region";
  const DRAG_THRESHOLD = 4;  // pixels of held movement before a press becomes a drag
  let doublePress = null;
  let dragFrom = null;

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
      dragFrom = { x: event.screenX, y: event.screenY };
    } else if (event.detail === 2) {
      doublePress = { x: event.clientX, y: event.clientY };
    }
  }, true);

  document.addEventListener("mousemove", (event) => {
    if (dragFrom && (event.buttons & 1) === 0) dragFrom = null;
    if (dragFrom && Math.max(Math.abs(event.screenX - dragFrom.x), Math.abs(event.screenY - dragFrom.y)) >= DRAG_THRESHOLD) {
      dragFrom = null;
      windowCommand("start_dragging");
    }
    if (doublePress && (event.clientX !== doublePress.x || event.clientY !== doublePress.y)) doublePress = null;
  }, true);

  document.addEventListener("mouseup", (event) => {
    const pressed = doublePress;
    doublePress = null;
    dragFrom = null;
    if (!pressed || event.button !== 0 || event.detail !== 2 || !isRegion(event.target)) return;
    if (event.clientX === pressed.x && event.clientY === pressed.y) windowCommand("internal_toggle_maximize");
  }, true);
})();
