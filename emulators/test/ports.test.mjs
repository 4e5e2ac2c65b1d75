import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { settings } from "./helpers.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const committed = JSON.parse(fs.readFileSync(path.join(here, "..", "settings.json"), "utf8"));

test("the tests' service answers on ports of its own, none of those a service started by make run holds", async () => {
  assert.deepEqual(Object.keys(settings.ports).sort(), Object.keys(committed.ports).sort());
  for (const [name, port] of Object.entries(committed.ports)) {
    assert.notEqual(settings.ports[name], port, `the ${name} port is the committed one`);
  }
  const auth = await fetch(`http://${settings.host}:${settings.ports.auth}/`);
  assert.equal(auth.status, 200);
  const search = await fetch(`http://${settings.host}:${settings.ports.search}/health`);
  assert.deepEqual(await search.json(), { ok: true });
});

test("the web app's address and its redirect addresses follow the web app's port", () => {
  for (const each of [committed, settings]) {
    const webApp = new URL(each.integrations.webAppUrl);
    assert.equal(`${webApp.hostname}:${webApp.port}`, `${each.host}:${each.ports.webApp}`);
    for (const address of each.microsoft.redirectUris) {
      assert.equal(new URL(address).port, String(each.ports.webApp), address);
    }
  }
  // Other addresses of the settings are left as they were.
  assert.deepEqual(settings.integrations.returnOrigins, committed.integrations.returnOrigins);
  assert.equal(settings.slack.authorizeUrl, committed.slack.authorizeUrl);
});
