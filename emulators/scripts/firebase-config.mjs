// Writes the emulator configuration from settings.json, so ports are set in one place only.
// Every port the Firebase CLI opens is pinned here, the Cloud Tasks and Eventarc emulators it starts
// for the functions too: left to themselves they take their defaults or the next free port, and
// meet another service's ports.
// Usage: node scripts/firebase-config.mjs SETTINGS OUT
import fs from "node:fs";
import path from "node:path";

const [settingsFile, outFile] = process.argv.slice(2);
const settings = JSON.parse(fs.readFileSync(settingsFile, "utf8"));
const emulatorsDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const host = settings.host;
const at = (name) => {
  const port = settings.ports[name];
  if (!Number.isInteger(port) || port < 1 || port > 65535)
    throw new Error(`${settingsFile}: ports.${name} is not a port`);
  return { host, port };
};
const config = {
  functions: [
    {
      source: path.relative(path.dirname(path.resolve(outFile)), path.join(emulatorsDir, "functions")) || ".",
      codebase: "default",
      ignore: ["node_modules", "src"],
    },
  ],
  emulators: {
    singleProjectMode: true,
    // The Auth emulator sits behind the accounts keeper, which takes ports.auth (accounts-keeper.mjs).
    auth: at("authEmulator"),
    functions: at("functions"),
    tasks: at("tasks"),
    eventarc: at("eventarc"),
    ui: { enabled: false },
    hub: at("hub"),
    logging: at("logging"),
  },
};
fs.writeFileSync(outFile, JSON.stringify(config, null, 2) + "\n");
