// Writes the emulator configuration from settings.json, so ports are set in one place only.
// Usage: node scripts/firebase-config.mjs SETTINGS OUT
import fs from "node:fs";
import path from "node:path";

const [settingsFile, outFile] = process.argv.slice(2);
const settings = JSON.parse(fs.readFileSync(settingsFile, "utf8"));
const emulatorsDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const host = settings.host;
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
    auth: { host, port: settings.ports.auth },
    functions: { host, port: settings.ports.functions },
    ui: { enabled: false },
    hub: { host, port: settings.ports.hub },
    logging: { host, port: settings.ports.logging },
  },
};
fs.writeFileSync(outFile, JSON.stringify(config, null, 2) + "\n");
