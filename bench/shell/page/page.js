// A small page of cards; at its load event it reports the wall-clock time and the navigation's start, to
// the console (the browser writes it to its log) and, inside the desktop shell, to the shell's log.
const cards = document.getElementById("cards");
for (let i = 1; i <= 48; i++) {
  const card = document.createElement("div");
  card.className = "card";
  card.textContent = "Entry " + i + ": a short note about the day's work.";
  cards.appendChild(card);
}
addEventListener("load", () => {
  // Then the navigation's start, so that the engine's start-up and the page's own work are told apart.
  const line = "BENCH-LOADED " + Date.now() + " " + Math.round(performance.timeOrigin);
  console.log(line);
  const bridge = window.__OSTRELLE_BRIDGE__;
  if (bridge) bridge.invoke("plugin:log|log", { level: 3, message: line });
});
